// decode: a record of a link, or a raw capture, read through the decoders.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "channels/decode/LinkDecoder.h"
#include "cli/Commands.h"
#include "cli/Exit.h"
#include "cli/LinkItems.h"
#include "cli/Loop.h"
#include "cli/Output.h"

namespace wirelab::cli {

namespace {

struct tDecodeOptions {
    std::string file;
    bool prt = false;
    bool lecom = false;
    bool at = false;
    std::string a;  // the decoder of side A, over the one for both
    std::string b;
    std::string format = "hex";
    bool json = false;
};

const std::map<std::string, tDataFormat> kFormats{
    {"ascii", tDataFormat::Ascii}, {"hex", tDataFormat::Hex}, {"dec", tDataFormat::Dec}};

// A raw capture is read a piece at a time, as the plain bytes of side A.
constexpr std::size_t kPiece = 4096;

class tDecodeRun {
public:
    tDecodeRun(const tDecodeOptions& options, tDecoderKind a, tDecoderKind b)
        : options_(options), decoder_(a, b), format_(kFormats.at(options.format)) {}

    int Run() {
        if (!decoder_.Failure().empty()) {
            Complain(decoder_.Failure());
            return kExitStack;
        }
        std::ifstream in(options_.file, std::ios::binary);
        if (!in) {
            Complain(options_.file + ": " + std::strerror(errno));
            return kExitUsage;
        }
        std::string first;
        std::getline(in, first);
        const bool record = tRecordReader::IsRecord(first + "\n");
        in.clear();
        in.seekg(0);
        const bool read = record ? ReadRecord(in) : ReadRaw(in);
        if (!read) return StopSignal() != 0 ? SignalExit(StopSignal()) : kExitUsage;
        decoder_.Finish();
        Show(record);
        return kExitOk;
    }

private:
    bool ReadRecord(std::istream& in) {
        tRecordReader reader;
        for (std::string text; std::getline(in, text);) {
            if (StopSignal() != 0) return false;
            const std::optional<tRecordLine> line = reader.Line(text);
            if (!reader.Error().empty()) {
                Complain(options_.file + ": " + reader.Error());
                return false;
            }
            if (!line) continue;
            decoder_.Line(*line);
            if (!Show(true)) return true;
        }
        return true;
    }

    bool ReadRaw(std::istream& in) {
        std::vector<std::uint8_t> piece(kPiece);
        while (in) {
            if (StopSignal() != 0) return false;
            in.read(reinterpret_cast<char*>(piece.data()),
                    static_cast<std::streamsize>(piece.size()));
            const auto count = static_cast<std::size_t>(in.gcount());
            if (count == 0) break;
            decoder_.Line({tRecordLine::tKind::Data,
                           tSide::A,
                           0,
                           std::vector<std::uint8_t>(piece.data(), piece.data() + count),
                           {}});
            if (!Show(false)) return true;
        }
        return true;
    }

    // Writes what came out; false once the output is gone.
    bool Show(bool stamps) {
        for (const tLinkItem& item : decoder_.Take()) {
            const std::string line =
                options_.json ? ItemJson(item).dump() : ItemLine(item, format_, stamps);
            if (!WriteOut(line + "\n")) return false;
        }
        return true;
    }

    const tDecodeOptions& options_;
    tLinkDecoder decoder_;
    tDataFormat format_;
};

int RunDecode(const tDecodeOptions& options) {
    tDecoderKind both = tDecoderKind::Raw;
    if (options.prt) both = tDecoderKind::Prt;
    if (options.lecom) both = tDecoderKind::Lecom;
    if (options.at) both = tDecoderKind::At;
    std::optional<tDecoderKind> sides[2] = {both, both};
    const std::string* names[2] = {&options.a, &options.b};
    for (int i = 0; i < 2; ++i) {
        if (names[i]->empty()) continue;
        std::string error;
        sides[i] = DecoderOption(*names[i], error);
        if (!sides[i]) {
            Complain(error);
            return kExitUsage;
        }
    }
    return tDecodeRun(options, *sides[0], *sides[1]).Run();
}

}  // namespace

tCommand AddDecode(CLI::App& app) {
    auto options = std::make_shared<tDecodeOptions>();
    CLI::App* decode = app.add_subcommand(
        "decode",
        "Reads a record of a link (written by 'spy --record') or a raw capture (the bench's, "
        "or any file of bytes) through the decoders: framed packets, LECOM telegrams or AT "
        "dialogues, each with its fields, and the bytes that belong to none");
    decode->add_option("file", options->file, "The record or capture")
        ->required()
        ->type_name("FILE");
    auto* prt = decode->add_flag("--prt", options->prt, "Read both directions as framed packets");
    auto* lecom =
        decode->add_flag("--lecom", options->lecom, "Read both directions as LECOM telegrams");
    auto* at = decode->add_flag("--at", options->at, "Read both directions as an AT dialogue");
    prt->excludes(lecom)->excludes(at);
    lecom->excludes(at);
    decode
        ->add_option("-a,--a", options->a,
                     "The decoder of what came from side A: raw, prt, lecom or at")
        ->type_name("DECODER");
    decode->add_option("-b,--b", options->b, "The decoder of what came from side B")
        ->type_name("DECODER");
    decode
        ->add_option("-f,--format", options->format,
                     "Bytes read as they are: ascii, hex or dec (default hex)")
        ->check(CLI::IsMember({"ascii", "hex", "dec"}))
        ->type_name("FORMAT");
    decode->add_flag("--json", options->json, "One JSON object per line and item");
    decode->footer(std::string("A raw capture is read as the bytes of side A, without times.\n\n") +
                   kExitCodesText);
    return {decode, [options] { return RunDecode(*options); }};
}

}  // namespace wirelab::cli
