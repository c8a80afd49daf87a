#pragma once
// A sound backend that records what it is asked, in order, and ends a sound only when told.

#include "platform/SoundPlayer.h"

#include <QFileInfo>
#include <QString>

#include <vector>

namespace platformtest {

class RecordingSoundPlayer : public platform::ISoundPlayer {
public:
    explicit RecordingSoundPlayer(std::vector<QString>& calls) : Calls(calls) {}

    void Open(const QString& fileName) override {
        Calls.push_back("open " + QFileInfo(fileName).fileName());
        FOpen = true;
    }
    void Close() override {
        Calls.push_back("close");
        FOpen = FPlaying = false;
    }
    void Play() override {
        Calls.push_back("play");
        FPlaying = true;
    }
    void Stop() override {
        Calls.push_back("stop");
        FPlaying = false;
    }
    bool IsOpen() const override { return FOpen; }
    bool IsPlaying() const override { return FPlaying; }
    void Beep() override { Calls.push_back("beep"); }
    // The sound has ended.
    void Finish() {
        FPlaying = false;
        if (OnCompleted) OnCompleted();
    }

    std::vector<QString>& Calls;

private:
    bool FOpen = false, FPlaying = false;
};

} // namespace platformtest
