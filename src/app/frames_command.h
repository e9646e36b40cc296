#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace moraven {

enum class FramesForm {
    Runs,  // one line per run of continuous recording, for reading in a terminal
    Json,  // one array of files, each with every frame
    Csv,   // one header line, then one line per frame of every file
};

// `moraven --frames [--json|--csv] FILE...`: the per-frame log of each DV file, read from its packs (nothing
// is decoded). Every frame gives its number, its time in the file, timecode, recording date and time, 16:9,
// the sound's rate and quantisation, how its timecode follows the previous frame's, the scene it starts and
// the DIF blocks it marks as damaged (video and sound). Dates are ISO 8601 ("2004-07-15 13:05:09"), timecodes
// "hh:mm:ss:ff". Names are printed as printableBytes() makes them. A file that cannot be read is told on
// `err` and makes the status 1; the others are still written. Returns the exit status.
int runFramesCommand(const std::vector<std::string>& paths, FramesForm form, std::FILE* out, std::FILE* err);

}  // namespace moraven
