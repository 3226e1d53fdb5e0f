// Readings the dictionary does not give: katakana to morae and phonemes,
// numerals, and the Japanese names of Latin letters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw::g2p::japanese {

// One mora as phonemes: an optional onset and its nucleus ("a" to "o",
// "N" for ン, "cl" for ッ). marked: the reading devoices it ("’").
struct Mora {
    std::string consonant;
    std::string vowel;
    bool marked = false;
};

// The morae of a katakana reading (ー repeats the vowel before it, ’ marks
// the mora before it), or nullopt when it holds anything else.
std::optional<std::vector<Mora>> moraeOf(std::u32string_view katakana);

// True for a text made only of katakana (with ー).
bool isKatakana(std::u32string_view text);

// A reading in katakana with its accent type (0 flat, k the nucleus on mora k).
struct Reading {
    std::u32string kana;
    int accent = 0;
};

// digits: ASCII digits of the whole part; fraction: those after the point
// (empty for none). counter: the word right after the number, whose own
// reading stays but which can shorten the number's last digit (四年 yo-nen).
Reading readNumber(std::string_view digits, std::string_view fraction, std::u32string_view counter);

// Full-width Latin letters by their Japanese names, or nullopt for anything else.
std::optional<Reading> readLetters(std::u32string_view letters);

}  // namespace kw::g2p::japanese
