// MD5 digests from the operating system's maintained implementation (OpenSSL's
// libcrypto on Linux, BCrypt on Windows); this file only fixes the interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using Md5Digest = std::array<uint8_t, 16>;

class Md5 {
  public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void Update(const uint8_t* data, std::size_t size);
    // Ends the digest; Update must not be called afterwards.
    Md5Digest Finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Lower-case hexadecimal, 32 characters.
std::string Md5ToHex(const Md5Digest& digest);
