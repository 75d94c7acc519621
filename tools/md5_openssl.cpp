// Md5 over OpenSSL's EVP interface.
#include "md5.h"

#include <openssl/evp.h>

#include "cli_failure.h"

struct Md5::State {
    EVP_MD_CTX* context = nullptr;
};

Md5::Md5() : state_(new State) {
    state_->context = EVP_MD_CTX_new();
    if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(state_->context);
        state_->context = nullptr;
        throw CliFailure(EXIT_USAGE_FAILURE, "cannot start an MD5 digest");
    }
}

Md5::~Md5() { EVP_MD_CTX_free(state_->context); }

void Md5::Update(const uint8_t* data, std::size_t size) {
    if (size != 0) EVP_DigestUpdate(state_->context, data, size);
}

Md5Digest Md5::Finish() {
    Md5Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context, digest.data(), &length);
    return digest;
}
