// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Sha256.h"

#ifdef TESSAROON_HAVE_LIBCRYPTO
#include <openssl/evp.h>

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr);
}

// Successive calls continue one message: "ab" and then "c" give the digest of "abc", so a file can
// be fed in chunks.
void Sha256::add(QByteArrayView bytes) {
    EVP_DigestUpdate(m_state->context, bytes.data(), size_t(bytes.size()));
}

QString Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Sets only the first `length` bytes of the buffer, 32 for SHA-256, which become 64 hex
    // digits.
    EVP_DigestFinal_ex(m_state->context, digest, &length);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}
#else
#include <QCryptographicHash>

struct Sha256::State {
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {}

void Sha256::add(QByteArrayView bytes) {
    m_state->hash.addData(bytes);
}

QString Sha256::hex() {
    return QString::fromLatin1(m_state->hash.result().toHex());
}
#endif

// Defined here for both variants, because unique_ptr can delete a State only where its full
// definition is visible; the header merely declares it.
Sha256::~Sha256() = default;
