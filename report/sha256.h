// SHA-256 of bytes as they go by (Nettle's), as lower-case hex.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct sha256_ctx;

namespace fennowort {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void add(std::string_view bytes);
    /// The digest of everything added, in 64 hex digits; the hash starts
    /// afresh after it.
    std::string hex();

private:
    std::unique_ptr<sha256_ctx> context_;
};

}  // namespace fennowort
