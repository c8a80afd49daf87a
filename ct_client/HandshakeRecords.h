#pragma once
// Records of the secure handshake: the two randoms, the premaster under the server's RSA key, and the two
// finish words under the session key. Every text is hexadecimal, Base64 or PEM, in fixed UTF-16 arrays.

#include "ct_client/RecordIO.h"

#include <QString>

// ClientHello (691), sent.
struct TClientHelloRecord {
    TRecordHeader Header;
    QString ClientRandom; // 32 hexadecimal characters
};

template <class TIO> void Layout(TIO& io, TClientHelloRecord& r) {
    io.Fixed(76);
    io.Header(r.Header);
    io.Chars(8, 32, r.ClientRandom);
}

// ServerHello (692), received with status 1.
struct TServerHelloRecord {
    TRecordHeader Header;
    QString ServerRandom;
    QString PublicKey; // PEM text of the SubjectPublicKeyInfo
};

template <class TIO> void Layout(TIO& io, TServerHelloRecord& r) {
    io.Fixed(4172);
    io.Header(r.Header);
    io.Chars(8, 32, r.ServerRandom);
    io.Chars(74, 2048, r.PublicKey);
}

// KeyExchange (693), sent.
struct TKeyExchangeRecord {
    TRecordHeader Header;
    QString EncryptedPremaster; // RSA-OAEP, Base64
};

template <class TIO> void Layout(TIO& io, TKeyExchangeRecord& r) {
    io.Fixed(1036);
    io.Header(r.Header);
    io.Chars(8, 512, r.EncryptedPremaster);
}

// Key exchange completed (694), received with status 1: only the header is read.
struct TKeyExchangeCompletedRecord {
    TRecordHeader Header;
};

template <class TIO> void Layout(TIO& io, TKeyExchangeCompletedRecord& r) {
    io.Fixed(1036);
    io.Header(r.Header);
}

// ClientFinish (695), sent.
struct TClientFinishRecord {
    TRecordHeader Header;
    QString CipherText; // the client finish word, AES-256-CBC under the session key, Base64
    QString KeyDigest;  // SHA-256 of the session key text, hexadecimal
    QString IV;         // 32 hexadecimal characters
};

template <class TIO> void Layout(TIO& io, TClientFinishRecord& r) {
    io.Fixed(1360);
    io.Header(r.Header);
    io.Chars(8, 512, r.CipherText);
    io.Chars(1034, 128, r.KeyDigest);
    io.Chars(1292, 32, r.IV);
}

// ServerFinish (696), received with status 1.
struct TServerFinishRecord {
    TRecordHeader Header;
    QString CipherText;
    QString IV;
};

template <class TIO> void Layout(TIO& io, TServerFinishRecord& r) {
    io.Fixed(1100);
    io.Header(r.Header);
    io.Chars(8, 512, r.CipherText);
    io.Chars(1034, 32, r.IV);
}
