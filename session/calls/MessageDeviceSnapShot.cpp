/*
 * Tells whether a message can be reclaimed and builds its sort key: OrderValue 10 gives "0A00"
 * with the flag, "0A01" without.
 */
#include "session/calls/MessageDeviceSnapShot.h"

bool TMessageDeviceSnapShot::CanReclaim() const {
    return MessageState != 1 && (MessageCallID() < 1 || InServiceQueue);
}

void TMessageDeviceSnapShot::GetSortKey(QString& key) const {
    key = QStringLiteral("%1").arg(uint32_t(OrderValue), 2, 16, QLatin1Char('0')).toUpper() +
          (OrderFlag ? QStringLiteral("00") : QStringLiteral("01"));
}
