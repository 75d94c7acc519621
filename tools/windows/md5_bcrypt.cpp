// Md5 over the Windows cryptography primitives (BCrypt).
#include "md5.h"

#include <windows.h>
#include <bcrypt.h>

#include "cli_failure.h"

struct Md5::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;

    ~State() {
        if (hash != nullptr) BCryptDestroyHash(hash);
        if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

namespace {
bool Succeeded(NTSTATUS status) { return status >= 0; }
}  // namespace

Md5::Md5() : state_(new State) {
    // The hash object's memory is left to BCrypt (null buffer, length 0).
    if (!Succeeded(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0)) ||
        !Succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
        throw CliFailure(EXIT_USAGE_FAILURE, "cannot start an MD5 digest");
    }
}

Md5::~Md5() = default;

void Md5::Update(const uint8_t* data, std::size_t size) {
    // BCryptHashData takes 32-bit lengths; feed large blocks in pieces.
    while (size != 0) {
        const ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        BCryptHashData(state_->hash, const_cast<PUCHAR>(data), piece, 0);
        data += piece;
        size -= piece;
    }
}

Md5Digest Md5::Finish() {
    Md5Digest digest{};
    BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    return digest;
}
