/*
 * Feeds bytes piece by piece to a Nettle SHA-256 context and writes out the digest as hex; a
 * moved-from object has no context and must not be fed or read.
 */
#include "report/sha256.h"

#include <nettle/sha2.h>

#include <cstdint>
#include <cstdio>

namespace fennowort {

Sha256::Sha256() : context_(std::make_unique<sha256_ctx>()) { sha256_init(context_.get()); }
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::add(std::string_view bytes)
{
    sha256_update(context_.get(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
}

std::string Sha256::hex()
{
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(context_.get(), sizeof digest, digest);
    std::string text;
    for (const uint8_t byte : digest) {
        // Two digits and the closing NUL; 10 becomes "0a".
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", unsigned{byte});
        text += pair;
    }
    return text;
}

}  // namespace fennowort
