// Resources: the XML parser against expat on a manifest-like document, and pak
// entry reads (with unscrambling) against a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/resources/pak/pak_interface.h"
#include "engine/resources/pak/pak_writer.h"
#include "engine/resources/xml/xml_parser.h"

#ifdef KIVO_HAVE_EXPAT
#include <expat.h>
#endif

namespace {

// About 1 MB of resource manifest: groups of images, sounds and fonts.
const std::string& Manifest1MB() {
  // Built once on first call and then shared by every iteration and by both parsers. Groups are
  // appended until the text reaches 1,000,000 bytes, so the last group makes it slightly larger.
  static const std::string text = [] {
    std::string s = "<?xml version=\"1.0\"?>\n<!-- generated manifest -->\n<ResourceManifest>\n";
    for (int group = 0; s.size() < 1000000; ++group) {
      s += "  <Resources id=\"Group" + std::to_string(group) + "\">\n";
      s += "    <SetDefaults path=\"images/\" idprefix=\"IMAGE_\"/>\n";
      for (int i = 0; i < 40; ++i) {
        // The numbers are group * 100 + i with i below 40, so ids never repeat across groups
        // (group 2 uses 200..239).
        std::string n = std::to_string(group * 100 + i);
        s += "    <Image id=\"PICTURE_" + n + "\" path=\"scenes/picture_" + n +
             ".png\" alphaimage=\"scenes/picture_" + n + "_a.png\" rows=\"2\" cols=\"4\" anim=\"loop\" framedelay=\"10\"/>\n";
        s += "    <Sound id=\"SOUND_" + n + "\" path=\"sounds/effect_" + n + ".ogg\" volume=\"0.8\" pan=\"0\"/>\n";
      }
      s += "    <Font id=\"FONT_" + std::to_string(group) + "\" path=\"!sys:Arial\" size=\"12\" bold=\"1\"/>\n";
      // Comments and an entity reference are included so both parsers also pay for skipping
      // comments and expanding "&amp;".
      s += "    <!-- group " + std::to_string(group) + " ends &amp; the next one starts -->\n";
      s += "  </Resources>\n";
    }
    s += "</ResourceManifest>\n";
    return s;
  }();
  return text;
}

void Xml_Manifest1MB_kivo(benchmark::State& state) {
  const std::string& text = Manifest1MB();
  size_t nodes = 0;
  for (auto _ : state) {
    // A new parser each iteration, so its setup cost is part of every timed pass.
    Kivo::XMLParser parser;
    parser.OpenBuffer("manifest.xml", text);
    Kivo::XmlNode node;
    while (parser.ReadNextNode(&node)) ++nodes;
    if (parser.HasFailed()) state.SkipWithError(parser.GetErrorText().c_str());
  }
  // The node count adds up across all iterations and is kept alive here so the read loop is not
  // optimised away.
  benchmark::DoNotOptimize(nodes);
  // Throughput is based on the manifest's byte size, so the kivo and expat results can be compared
  // directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Xml_Manifest1MB_kivo)->Name("Xml/Manifest1MB/kivo")->Unit(benchmark::kMillisecond);

#ifdef KIVO_HAVE_EXPAT
// The expat side does the comparable work: every element's name and attributes
// copied into strings, text collected.
struct ExpatSink {
  // Every field is overwritten on each callback and only the last value is kept; what is measured
  // is the copying work, not the stored result.
  size_t nodes = 0;
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::string text;
};

void XMLCALL ExpatStart(void* user, const XML_Char* name, const XML_Char** atts) {
  auto* sink = static_cast<ExpatSink*>(user);
  sink->name = name;
  sink->attrs.clear();
  // Expat passes attributes as a null-terminated array of alternating names and values.
  for (int i = 0; atts[i]; i += 2) sink->attrs.emplace_back(atts[i], atts[i + 1]);
  ++sink->nodes;
}
void XMLCALL ExpatEnd(void* user, const XML_Char* name) {
  auto* sink = static_cast<ExpatSink*>(user);
  sink->name = name;
  ++sink->nodes;
}
// Character data may come in several pieces per text run; each piece replaces the previous one.
void XMLCALL ExpatText(void* user, const XML_Char* s, int len) { static_cast<ExpatSink*>(user)->text.assign(s, len); }

void Xml_Manifest1MB_expat(benchmark::State& state) {
  const std::string& text = Manifest1MB();
  ExpatSink sink;
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &sink);
    XML_SetElementHandler(p, ExpatStart, ExpatEnd);
    XML_SetCharacterDataHandler(p, ExpatText);
    // A final flag of 1 parses the whole document in one call.
    if (XML_Parse(p, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK) {
      state.SkipWithError(XML_ErrorString(XML_GetErrorCode(p)));
    }
    XML_ParserFree(p);
  }
  benchmark::DoNotOptimize(sink.nodes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Xml_Manifest1MB_expat)->Name("Xml/Manifest1MB/expat")->Unit(benchmark::kMillisecond);
#endif

constexpr size_t kPakEntryBytes = 1 << 20;

void PakRead_1MB_kivo(benchmark::State& state) {
  // The process id in the name keeps runs in parallel from sharing one archive file.
  std::string path = "/tmp/kivo-bench-" + std::to_string(getpid()) + ".pak";
  Kivo::PakWriter writer;
  std::string payload(kPakEntryBytes, '\0');
  // A repeating byte pattern rather than zeros, so the memcmp after the loop can catch bytes that
  // are misplaced or left scrambled.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 131 + 7);
  // The entry is stored with a backslash name and opened below with a forward-slash name; a wrong
  // match shows up as a failed open or a failed byte comparison.
  writer.AddFile("data\\big.bin", payload, 0);
  if (!writer.Write(path)) {
    state.SkipWithError(writer.GetErrorText().c_str());
    return;
  }
  {
    Kivo::PakInterface pak;
    if (!pak.MountArchive(path)) {
      state.SkipWithError(pak.GetErrorText().c_str());
      unlink(path.c_str());
      return;
    }
    std::vector<char> out(kPakEntryBytes);
    Kivo::PakFile* file = pak.PakOpen("data/big.bin", "rb");
    for (auto _ : state) {
      // Rewinding each iteration makes every read cover the whole 1 MB entry.
      pak.PakSeek(file, 0, SEEK_SET);
      benchmark::DoNotOptimize(pak.PakRead(out.data(), 1, out.size(), file));
      benchmark::ClobberMemory();
    }
    // Only the last read is checked; all iterations read the same bytes.
    if (memcmp(out.data(), payload.data(), payload.size()) != 0) state.SkipWithError("pak read back wrong bytes");
    pak.PakClose(file);
  }
  unlink(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPakEntryBytes));
}
BENCHMARK(PakRead_1MB_kivo)->Name("PakRead/1MB/kivo");

void PakRead_1MB_memcpy(benchmark::State& state) {
  // The same size as the pak entry with no archive involved, as a baseline for copying the bytes
  // alone.
  std::vector<char> in(kPakEntryBytes, 'x');
  std::vector<char> out(kPakEntryBytes);
  for (auto _ : state) {
    memcpy(out.data(), in.data(), in.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPakEntryBytes));
}
BENCHMARK(PakRead_1MB_memcpy)->Name("PakRead/1MB/memcpy");

}  // namespace
