// The Japanese engine: reads the phoneme and the accent fields of each
// full-context label the analyser writes, and turns them into tokens with
// pause, boundary and pitch marks.
#pragma once

#include "g2p/src/encode.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kw::g2p::japanese {

// Full-context labels for a text, in the order spoken, or the reason the
// text could not be analysed.
class LabelSource {
public:
    virtual ~LabelSource() = default;
    virtual std::variant<std::vector<std::string>, std::string> labels(std::string_view text) const = 0;
};

class JapaneseEngine final : public G2pEngine {
public:
    explicit JapaneseEngine(std::unique_ptr<LabelSource> analyser) : analyser_(std::move(analyser)) {}

    std::optional<EngineOutput> phonemize(std::string_view text) const override;
    std::string languageCode() const override { return "ja"; }

    // The same reading, keeping the analyser's failure text.
    std::variant<EngineOutput, std::string> phonemizeOrError(std::string_view text) const;

private:
    std::unique_ptr<LabelSource> analyser_;
};

// "$", "?", "?!", "?." or "?~" by how the text ends.
std::string endMarkOf(std::string_view text);
// a2 of one label, or nullopt.
std::optional<std::int32_t> labelA2(std::string_view label);
// Gives each "N" the place of the onset that follows it.
void assignNasalAllophones(std::vector<std::string>& tokens);

}  // namespace kw::g2p::japanese
