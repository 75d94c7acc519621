// Md5 over OpenSSL's EVP interface. libcrypto is loaded at the first digest rather than
// linked: mapping and relocating it at start-up costs every run ~3 MiB of resident memory
// and a millisecond, and a decode without --verify never takes a digest.
#include <dlfcn.h>
#include <openssl/evp.h>

#include "cli_failure.h"
#include "md5.h"

namespace {

// The EVP entry points the digest uses, from the loaded library (null members when it
// or one of them is missing).
struct Evp {
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_md5) md5 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;

    bool Complete() const { return newContext && freeContext && md5 && init && update && final; }
};

template <typename Function>
void Resolve(void* library, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(dlsym(library, name));
}

// Loaded once and kept for the life of the process.
const Evp& LoadedEvp() {
    static const Evp evp = [] {
        Evp loaded;
        void* library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return loaded;
        Resolve(library, "EVP_MD_CTX_new", &loaded.newContext);
        Resolve(library, "EVP_MD_CTX_free", &loaded.freeContext);
        Resolve(library, "EVP_md5", &loaded.md5);
        Resolve(library, "EVP_DigestInit_ex", &loaded.init);
        Resolve(library, "EVP_DigestUpdate", &loaded.update);
        Resolve(library, "EVP_DigestFinal_ex", &loaded.final);
        return loaded;
    }();
    return evp;
}

// The context is made at the first use.
EVP_MD_CTX* StartedContext(EVP_MD_CTX** context) {
    if (*context != nullptr) return *context;
    const Evp& evp = LoadedEvp();
    if (!evp.Complete())
        throw CliFailure(EXIT_USAGE_FAILURE, "cannot start an MD5 digest: no libcrypto");
    *context = evp.newContext();
    if (*context == nullptr || evp.init(*context, evp.md5(), nullptr) != 1) {
        evp.freeContext(*context);
        *context = nullptr;
        throw CliFailure(EXIT_USAGE_FAILURE, "cannot start an MD5 digest");
    }
    return *context;
}

}  // namespace

struct Md5::State {
    EVP_MD_CTX* context = nullptr;
};

Md5::Md5() : state_(new State) {}

Md5::~Md5() {
    if (state_->context != nullptr) LoadedEvp().freeContext(state_->context);
}

void Md5::Update(const uint8_t* data, std::size_t size) {
    if (size != 0) LoadedEvp().update(StartedContext(&state_->context), data, size);
}

Md5Digest Md5::Finish() {
    Md5Digest digest{};
    unsigned int length = 0;
    LoadedEvp().final(StartedContext(&state_->context), digest.data(), &length);
    return digest;
}
