// SHA-256 through libcrypto.
#include "common/Sha256Digest.h"

#include <openssl/evp.h>

struct Sha256Digest::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Once false, ok stays false, and the digest ends as an empty string. The initializer reads
    // context, which therefore has to be declared first.
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256Digest::Sha256Digest() : m_state(std::make_unique<State>()) {}

// Defined here because unique_ptr needs the complete State to delete it.
Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::Update(const void* data, size_t length) {
    if (m_state->ok && length) m_state->ok = EVP_DigestUpdate(m_state->context, data, length) == 1;
}

std::string Sha256Digest::FinalHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_state->ok || EVP_DigestFinal_ex(m_state->context, digest, &length) != 1) return {};
    // A finished context takes no more data: later updates are ignored and a second call returns
    // an empty string.
    m_state->ok = false;
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

std::string Sha256Digest::Hex(const void* data, size_t length) {
    Sha256Digest digest;
    digest.Update(data, length);
    return digest.FinalHex();
}
