#pragma once
// What the text console prints, caught in a temporary file.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace consoletest {

// A stream in a temporary file, read back as lines.
class CapturedStream {
public:
    CapturedStream() : FFile(std::tmpfile()) {}
    ~CapturedStream() {
        if (FFile) std::fclose(FFile);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    std::FILE* File() const { return FFile; }
    QStringList Lines() const {
        std::fflush(FFile);
        std::rewind(FFile);
        QByteArray text;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, FFile)) > 0)
            text.append(buffer, qsizetype(n));
        QStringList lines = QString::fromUtf8(text).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

private:
    std::FILE* FFile;
};

} // namespace consoletest
