/*
 * Wraps libsodium's one-time initialisation and its unpadded URL-safe Base64 for the auth code.
 */
#include "auth/Sodium.h"

#include <sodium.h>

bool SodiumReady() {
    // sodium_init is safe to call from several threads and more than once;
    // 1 only means it had been done.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string EncodeBase64Url(const std::string& bytes) {
    constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string text(sodium_base64_encoded_len(bytes.size(), kVariant), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      kVariant);
    // sodium_base64_encoded_len counts the terminating zero, which is cut off here.
    text.resize(text.find('\0'));
    return text;
}

bool DecodeBase64Url(const std::string& text, std::string& bytes) {
    // Decoded bytes never outnumber the text's characters, so a buffer of text.size() is enough.
    bytes.assign(text.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size()) {
        return false;
    }
    bytes.resize(length);
    return true;
}
