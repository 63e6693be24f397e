// Included before every source of the WebAssembly build (-include): the
// libc++ that comes with Emscripten 3.1.6 has <bit> without std::bit_cast,
// which its clang provides as a builtin. Builds whose library has it
// (__cpp_lib_bit_cast) get nothing from this file.
#pragma once

#include <bit>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
