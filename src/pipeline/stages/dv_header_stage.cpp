#include "pipeline/stages/dv_header_stage.h"

#include <algorithm>
#include <array>

#include "formats/dv_frame_analysis.h"
#include "formats/dvcodes.h"

namespace moraven {

Tdv_DVheader::Tdv_DVheader() : InPlaceStage(kDisplayName) {}

bool Tdv_DVheader::acceptsType(const MediaType& type) const {
    return DvFrameAnalysis::accepts(type.majorType(), type.subtype());
}

std::optional<TDvRecDate> Tdv_DVheader::shiftedRecDate(const TDvRecDate& date, std::int32_t hours) {
    return shiftedDvRecDate(date, std::int64_t{hours} * 3600);
}

namespace {

// A source frame whose first sequence was zeroed (a damaged frame) has no header to give back. Only zeros
// count as none: writers differ in the reserved bits of a header, and a frame that carries any header keeps
// its recording date and timecode.
bool holdsAHeader(const std::array<std::uint8_t, kDvHistoryHeaderBytes>& header) {
    return std::any_of(header.begin(), header.end(), [](std::uint8_t byte) { return byte != 0; });
}

}  // namespace

void Tdv_DVheader::transform(MediaSample& sample) {
    // A frame that no scene detection saw, or whose source header was zeroed, has none to restore: it keeps
    // its own.
    if (RestoreHeader && sample.frameFacts && holdsAHeader(sample.frameFacts->Header)) {
        const DvFrameFacts& source = *sample.frameFacts;
        const DvSystem ownSystem = DvSystemOf(sample.bytes());
        const DvSystemBits ownBits = DvReadSystemBits(sample.bytes());
        const DvApplicationIds ownIds = DvReadApplicationIds(sample.bytes());
        const std::size_t count = std::min(sample.data.size(), source.Header.size());
        std::copy_n(source.Header.begin(), count, sample.data.begin());
        // The application ids name the layout the encoder wrote (APT 1 over a 4:2:0 PAL picture would make
        // decoders read it as DVCPRO's 4:1:1), whichever system the source was. A frame whose header names
        // no system has no layout of its own to keep.
        if (ownSystem != DvSystem::Unknown) DvWriteApplicationIds(sample.mutableBytes(), ownIds);
        // A header of the other system would make players read the frame as that system, and its timecode
        // counts the other system's frames.
        if (ownSystem != DvSystem::Unknown && DvSystemOf(sample.bytes()) != ownSystem) {
            const DvSystem sourceSystem =
                DvReadSystemBits(sample.bytes()).dsf625 ? DvSystem::Pal625 : DvSystem::Ntsc525;
            DvWriteSystemBits(sample.mutableBytes(), ownBits);
            DvRenumberTimecodeFrames(sample.mutableBytes(), 0, sourceSystem, ownSystem);
        }
    }
    const std::int32_t hours = m_hourShift.load();
    if (hours == 0) return;
    const DvFoundRecDate found = DvFindRecDate(sample.bytes());
    if (found.sequence < 0) return;
    if (const auto shifted = shiftedRecDate(found.date, hours)) {
        // The frame carries its recording time several times over (each sequence's VAUX, the subcode, the
        // sound's packs): every copy moves, or readers of the others would see the old time. The sequence
        // the date was found in is written even where its pack ids were zero.
        DvWriteRecDate(sample.mutableBytes(), *shifted, found.sequence);
        DvWriteEveryRecDate(sample.mutableBytes(), *shifted);
    }
}

}  // namespace moraven
