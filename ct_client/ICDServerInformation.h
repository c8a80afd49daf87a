#pragma once
// What the CT server says about itself: where the presence server and the CTI server are, and its publishing
// mode. Read from the streamed property "ServerInformation"; the values the console does not use are kept
// (server texts and numbers) or read in their place and dropped (reserved), so the stream stays aligned.

#include "core/Object.h"

#include <QString>

#include <cstdint>

class TICDServerInformation : public TObject {
public:
    static constexpr const char* StreamClassName = "TICDServerInformation";
    static constexpr const char* StreamPropertyName = "ServerInformation";

    QString ServerText1, ServerText2, ServerText3, ServerText4;
    int32_t ServerNumber1 = 0, ServerNumber2 = 0;
    QString ServerText5;
    int32_t ServerNumber3 = 0;
    bool ServerFlag = false;
    int32_t ServerNumber4 = 0;
    QString ServerText6;
    int64_t ServerValue64 = 0;
    QString ServerText7, ServerText8, ServerText9;
    QString PresenceServerHost; // may be "LOCALHOST" in any case: the CT server's own host
    int32_t PresenceServerPort = 0;
    QString CTIServerHost;
    int32_t CTIServerPort = 0;
    uint8_t PublishingMode = 0; // only the low byte of the streamed value
};

// The 69 values in stream order.
template <class TS> void StreamValues(TS& s, TICDServerInformation& o) {
    s.Text(o.ServerText1);
    s.Text(o.ServerText2);
    s.Text(o.ServerText3);
    s.Text(o.ServerText4);
    s.Integer(o.ServerNumber1);
    s.Integer(o.ServerNumber2);
    s.Text(o.ServerText5);
    s.Integer(o.ServerNumber3);
    s.Boolean(o.ServerFlag);
    s.Integer(o.ServerNumber4);
    s.Text(o.ServerText6);
    s.Int64(o.ServerValue64);
    s.Text(o.ServerText7);
    s.Text(o.ServerText8);
    s.Text(o.ServerText9);
    s.Text(o.PresenceServerHost);
    s.Integer(o.PresenceServerPort);
    s.Text(o.CTIServerHost);
    s.Integer(o.CTIServerPort);
    for (int i = 0; i < 7; ++i)
        s.ReservedInteger(); // 20 to 26
    for (int i = 0; i < 3; ++i)
        s.ReservedBoolean(); // 27 to 29
    s.ReservedInteger();     // 30
    s.ReservedBoolean();     // 31
    s.ReservedInteger();     // 32
    for (int i = 0; i < 4; ++i)
        s.ReservedBoolean(); // 33 to 36
    for (int i = 0; i < 32; ++i)
        s.ReservedInteger(); // 37 to 68
    int32_t mode = o.PublishingMode;
    s.Integer(mode);
    o.PublishingMode = uint8_t(mode);
}
