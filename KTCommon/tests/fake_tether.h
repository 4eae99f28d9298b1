// A transport stand-in for the engine's unit tests: libUsbTether.so with a
// scripted unit in memory. Every call is logged as one short line; files live
// in a map by name; failures are injected per operation.
#pragma once

#include "platform/types.h"

#include <map>
#include <string>
#include <vector>

struct TFakeUnit {
    int versionResult = 10;      // result of UsbGetUnitVersion
    int connectUnitResult = 0;   // result of UsbConnectUnit
};

struct TFakeFindEntry {
    std::u16string name;
    DWORD attributes = 0x20;
};

struct TFakeOpenFile {
    std::string name;
    long long position = 0;
};

struct TFakeTetherState {
    std::vector<TFakeUnit> units;            // claimed in order by UsbConnectNext
    std::size_t nextUnit = 0;
    std::map<std::string, std::vector<BYTE>> files; // wide names are narrowed
    std::map<int, TFakeOpenFile> open;       // narrow and wide handles share one space
    int nextHandle = 3;
    std::vector<std::string> log;
    int keepResult = 1;
    // Failure injection: the next N calls of an operation ("read", "lseek",
    // "phy", "sdblk", "f2s", "wfread", "wfopen", "wfseek", "write", "open")
    // fail with its failure value.
    std::map<std::string, int> failNext;
    long long failedReadMoves = 0;           // bytes a failed read still moves the position
    std::vector<TFakeFindEntry> find;
    std::size_t findNext = 0;

    void Reset() { *this = TFakeTetherState{}; }
    bool Fail(const std::string& op) {
        auto it = failNext.find(op);
        if (it == failNext.end() || it->second <= 0)
            return false;
        --it->second;
        return true;
    }
    /// Log lines starting with prefix.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& line : log)
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }
};

using FakeTetherStateProc = TFakeTetherState* (*)();
extern "C" TFakeTetherState* FakeTether_State();
