#include "app/frames_command.h"

#include <atomic>
#include <cinttypes>
#include <exception>
#include <string>

#include "app/info_command.h"
#include "formats/avi_demuxer.h"
#include "formats/date_format.h"
#include "formats/frame_log.h"

namespace moraven {

namespace {

void write(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

std::string dateText(const std::optional<DateTime>& date) {
    if (!date) return {};
    return formatDateTime("yyyy-mm-dd hh:nn:ss", *date, englishDateFormatLocale()).value_or("");
}

// Seconds with three decimals.
std::string secondsText(MediaTime time) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64, time.milliseconds() / 1000,
                  time.milliseconds() % 1000);
    return text;
}

std::string jsonOrNull(const std::string& text) { return text.empty() ? "null" : jsonString(text); }

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void writeJsonFrame(std::FILE* out, const FrameLogEntry& f, bool last) {
    std::string line = "    {\"frame\": " + std::to_string(f.frame) + ", \"time\": " + secondsText(f.start);
    line += ", \"timecode\": " + jsonOrNull(timecodeColonText(f.timecode));
    line += ", \"recorded\": " + jsonOrNull(dateText(f.recorded));
    line += std::string(", \"wide\": ") + (f.wide ? "true" : "false");
    line += ", \"soundRate\": " + (f.soundRate ? std::to_string(f.soundRate) : std::string("null"));
    line += ", \"soundBits\": " + (f.soundBits ? std::to_string(f.soundBits) : std::string("null"));
    line += ", \"timecodeStep\": \"" + std::string(timecodeStepName(f.step)) + "\"";
    line += ", \"sceneStarted\": " + (f.sceneStarted ? std::to_string(f.sceneStarted) : std::string("null"));
    line += ", \"damagedVideoBlocks\": " + std::to_string(f.damage.video);
    line += ", \"damagedAudioBlocks\": " + std::to_string(f.damage.audio);
    line += std::string(", \"readable\": ") + (f.readable ? "true" : "false") + "}" + (last ? "\n" : ",\n");
    write(out, line);
}

void writeCsvFrame(std::FILE* out, const std::string& name, const FrameLogEntry& f) {
    std::string line = csvField(name) + "," + std::to_string(f.frame) + "," + secondsText(f.start) + ",";
    line += timecodeColonText(f.timecode) + "," + dateText(f.recorded) + "," + (f.wide ? "1" : "0") + ",";
    line += (f.soundRate ? std::to_string(f.soundRate) : std::string()) + ",";
    line += (f.soundBits ? std::to_string(f.soundBits) : std::string()) + ",";
    line += std::string(timecodeStepName(f.step)) + ",";
    line += (f.sceneStarted ? std::to_string(f.sceneStarted) : std::string()) + ",";
    line += std::to_string(f.damage.video) + "," + std::to_string(f.damage.audio) + "\n";
    write(out, line);
}

// "frames 0-39 (40), scene 1: 2004-07-15 13:05:09 to 2004-07-15 13:05:10, timecode 01:02:03:04 to
// 01:02:04:18, 3 damaged blocks"
void writeRun(std::FILE* out, const FrameLog& log, const FrameRun& run) {
    const FrameLogEntry& first = log.frames[static_cast<std::size_t>(run.first)];
    const FrameLogEntry& last = log.frames[static_cast<std::size_t>(run.last)];
    std::string line = "frames " + std::to_string(run.first) + "-" + std::to_string(run.last) + " (" +
                       std::to_string(run.last - run.first + 1) + ")";
    if (first.sceneStarted) line += ", scene " + std::to_string(first.sceneStarted);
    const std::string from = dateText(first.recorded);
    const std::string to = dateText(last.recorded);
    line += ": " + (from.empty() ? std::string("no date") : from);
    if (to != from) line += " to " + (to.empty() ? std::string("no date") : to);
    const std::string tcFrom = timecodeColonText(first.timecode);
    const std::string tcTo = timecodeColonText(last.timecode);
    line += ", " + (tcFrom.empty() ? std::string("no timecode") : "timecode " + tcFrom);
    if (tcTo != tcFrom && !tcTo.empty()) line += " to " + tcTo;
    std::int64_t damaged = 0;
    for (std::int64_t i = run.first; i <= run.last; ++i) {
        const DvBlockDamage& d = log.frames[static_cast<std::size_t>(i)].damage;
        damaged += d.video + d.audio;
    }
    if (damaged > 0) line += ", " + std::to_string(damaged) + " damaged blocks";
    write(out, line + "\n");
}

}  // namespace

int runFramesCommand(const std::vector<std::string>& paths, FramesForm form, std::FILE* out, std::FILE* err) {
    int status = 0;
    const std::atomic<bool> neverAbort{false};
    bool firstFile = true;
    if (form == FramesForm::Json) write(out, "[");
    if (form == FramesForm::Csv) {
        write(out,
              "file,frame,time,timecode,recorded,wide,soundRate,soundBits,timecodeStep,sceneStarted,"
              "damagedVideoBlocks,damagedAudioBlocks\n");
    }
    for (const std::string& path : paths) {
        FrameLog log;
        try {
            const AviDemuxer demuxer(path);
            log = readFrameLog(demuxer, neverAbort);
        } catch (const std::exception& error) {
            std::fprintf(err, "moraven: %s\n", printableBytes(error.what()).c_str());
            status = 1;
            continue;
        }
        const std::string name = printableBytes(path);
        switch (form) {
            case FramesForm::Runs:
                if (!firstFile) write(out, "\n");
                write(out, "// ***   " + name + "   ***\n");
                for (const FrameRun& run : continuousRuns(log)) writeRun(out, log, run);
                break;
            case FramesForm::Json:
                write(out, std::string(firstFile ? "\n" : ",\n") + "  {\"file\": " + jsonString(name) +
                               ", \"frames\": [\n");
                for (std::size_t i = 0; i < log.frames.size(); ++i)
                    writeJsonFrame(out, log.frames[i], i + 1 == log.frames.size());
                write(out, "  ]}");
                break;
            case FramesForm::Csv:
                for (const FrameLogEntry& frame : log.frames) writeCsvFrame(out, name, frame);
                break;
        }
        firstFile = false;
    }
    if (form == FramesForm::Json) write(out, firstFile ? "]\n" : "\n]\n");
    if (std::fflush(out) != 0 || std::ferror(out)) status = 1;
    return status;
}

}  // namespace moraven
