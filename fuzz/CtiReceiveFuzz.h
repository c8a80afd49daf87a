#pragma once
// One received byte stream through the CTI transport's receive path (length framing, header, UTF-16 XML,
// the numbered events) and the XML engine reading each event's document, without a socket; and the same
// stream through the whole link, its handlers and lamp objects. Shared by the libFuzzer target and the
// test that replays the corpus.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

class TCTIServer;

// Cuts the stream (4-byte little-endian lengths before each message) into its messages.
void CTIFuzzForEachMessage(const uint8_t* data, size_t size,
                           const std::function<void(const char*, uint32_t)>& visit);

// Returns false when an invariant breaks: a message shorter than the header is decoded or raises an
// event, or a decoded message does not encode back to its bytes (less an odd last byte).
bool FuzzCTIReceiveOne(const uint8_t* data, size_t size);

// Runs the stream through a link that is not connected, every event into its handlers. inspect, when
// given, sees the link and the count of events raised before the link goes.
void FuzzCTILinkOne(const uint8_t* data, size_t size,
                    const std::function<void(TCTIServer&, int32_t)>& inspect = {});
