#pragma once
// The logon download against the simulated CT server: a configuration whose kinds take more than one batch
// at three records a batch, the configuration requests the server received, and the expected chain files
// of them.

#include "BuildFolders.h"
#include "tools/ctsim/CtSimServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <gtest/gtest.h>

namespace downloadtest {

// One configuration request as "kind key count".
inline QString RequestLine(int32_t kind, const QString& key, int32_t count) {
    return QStringLiteral("%1 %2 %3").arg(kind).arg(key.isEmpty() ? QStringLiteral("-") : key).arg(count);
}

// The configuration requests (record 60) the session received, in order, as request lines.
inline QStringList ConfigurationRequests(const ctsim::TCtSimSession& session) {
    QStringList lines;
    for (const QByteArray& r : session.Received()) {
        if (qFromLittleEndian<uint16_t>(r.constData()) != 60) continue;
        const uint16_t bytes = qFromLittleEndian<uint16_t>(r.constData() + 16);
        lines << RequestLine(
            qFromLittleEndian<int32_t>(r.constData() + 8),
            QString::fromUtf16(reinterpret_cast<const char16_t*>(r.constData() + 18), bytes / 2),
            qFromLittleEndian<int32_t>(r.constData() + 12));
    }
    return lines;
}

// An expected chain of tests/session/download/data: one request line per line, "#" starts a comment.
inline QStringList ChainFile(const QString& name) {
    QFile file(testsupport::SourcePath(QStringLiteral("tests/session/download/data/")) + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QStringList lines;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.section(QLatin1Char('#'), 0, 0).simplified();
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

// n records with the key field numbered from prefix, last first: the server answers in key order.
inline QJsonArray Refs(const char* field, const QString& prefix, int n, int width = 6) {
    QJsonArray items;
    for (int i = n; i >= 1; --i)
        items.append(QJsonObject{{field, prefix + QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0'))}});
    return items;
}

inline const QString kOperatorRole = QStringLiteral("AFA44EA5-9B53-4E32-B3CD-2B3E73D8EA84");

// Every kind of the chain, the contact source named by downloadType ("NATIVE", "DIRECT"); one contact is not
// the operator's to keep and one presence status is not a user's.
inline QJsonObject Configuration(const QString& downloadType) {
    QJsonArray contacts = Refs("contactRef", "C-", 4, 4);
    QJsonObject other = contacts[0].toObject();
    other["field6"] = "X";
    contacts[0] = other;
    QJsonArray presence{QJsonObject{{"statusRef", "PS00001"}, {"ownerType", "user"}},
                        QJsonObject{{"statusRef", "PS00002"}, {"ownerType", "SYSTEM"}}};
    return QJsonObject{
        {"environmentProperty", QJsonArray{QJsonObject{{"propertyUnique", "CONTACTDB"},
                                                       {"propertyName", "CONTACT_DB_SOURCE_TYPE"},
                                                       {"propertyData", downloadType},
                                                       {"propertyKind", "CONTACTDB"}}}},
        {"role", QJsonArray{QJsonObject{
                     {"roleId", kOperatorRole}, {"roleName", "Operator"}, {"roleDetails", "<Role/>"}}}},
        {"rrgDetails", QJsonArray{QJsonObject{{"pkid", "RRG1"}}}},
        {"resourceGroup", Refs("resourceGroupRef", "RES", 2)},
        {"filterItem", Refs("filterRef", "FLT", 3)},
        {"huntDevice", Refs("deviceRef", "DEV", 4)},
        {"contactProperty", Refs("propertyRef", "PRP", 1)},
        {"extSourceDetails", Refs("sourceRef", "EXT", 1)},
        {"extSourceMapping", Refs("mappingRef", "MAP", 1)},
        {"contactDetails", contacts},
        {"contactItem", Refs("itemRef", "I-", 2, 4)},
        {"contactNumber", Refs("numberRef", "N-", 3, 4)},
        {"contactNumberInt", Refs("numberRef", "N-", 2, 4)},
        {"contactNumberExt", QJsonArray{QJsonObject{{"numberRef", "N-0003"}}}},
        {"dirGroupDetails", Refs("groupRef", "G-", 2, 4)},
        {"dirGroupNumber", Refs("groupNumberRef", "GN-", 4, 4)},
        {"dirGroupAllocation", Refs("allocationRef", "A-", 3, 4)},
        {"presenceStatus", presence},
        {"contactStatus", Refs("statusKey", "CS", 1, 5)},
        {"databaseDetails", QJsonArray{QJsonObject{{"pkid", "DB1"}, {"databaseServer", "db"}}}},
    };
}

} // namespace downloadtest
