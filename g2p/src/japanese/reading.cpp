#include "g2p/src/japanese/reading.h"

#include "g2p/src/encode.h"

#include <array>
#include <unordered_map>

namespace kw::g2p::japanese {
namespace {

constexpr char32_t kLong = U'ー';
constexpr char32_t kMark = U'\u2019';

struct MoraEntry {
    const char* consonant;
    const char* vowel;
};

// Katakana morae of one or two characters, the two-character ones first
// looked up; Open JTalk's phoneme names.
const std::unordered_map<std::u32string, MoraEntry>& moraTable() {
    static const std::unordered_map<std::u32string, MoraEntry> table = [] {
        std::unordered_map<std::u32string, MoraEntry> t;
        const auto row = [&](std::u32string_view kana, const char* consonant) {
            static constexpr std::array<const char*, 5> vowels{"a", "i", "u", "e", "o"};
            for (std::size_t k = 0; k < kana.size() && k < 5; ++k)
                if (kana[k] != U'・') t[std::u32string(1, kana[k])] = {consonant, vowels[k]};
        };
        row(U"アイウエオ", "");
        row(U"カキクケコ", "k");
        row(U"ガギグゲゴ", "g");
        row(U"サ・スセソ", "s");
        row(U"ザ・ズゼゾ", "z");
        row(U"タ・・テト", "t");
        row(U"ダ・・デド", "d");
        row(U"ナニヌネノ", "n");
        row(U"ハヒ・ヘホ", "h");
        row(U"バビブベボ", "b");
        row(U"パピプペポ", "p");
        row(U"マミムメモ", "m");
        row(U"ヤ・ユ・ヨ", "y");
        row(U"ラリルレロ", "r");
        row(U"ァィゥェォ", "");
        t[U"シ"] = {"sh", "i"};
        t[U"ジ"] = {"j", "i"};
        t[U"チ"] = {"ch", "i"};
        t[U"ヂ"] = {"j", "i"};
        t[U"ツ"] = {"ts", "u"};
        t[U"ヅ"] = {"z", "u"};
        t[U"フ"] = {"f", "u"};
        t[U"ワ"] = {"w", "a"};
        t[U"ヮ"] = {"w", "a"};
        t[U"ヰ"] = {"", "i"};
        t[U"ヱ"] = {"", "e"};
        t[U"ヲ"] = {"", "o"};
        t[U"ヴ"] = {"v", "u"};
        t[U"ャ"] = {"y", "a"};
        t[U"ュ"] = {"y", "u"};
        t[U"ョ"] = {"y", "o"};
        t[U"ン"] = {"", "N"};
        t[U"ッ"] = {"", "cl"};
        // Palatal morae: a consonant's i-column kana with a small ャ, ュ, ョ
        // (and ェ for a few).
        const auto palatal = [&](char32_t base, const char* consonant) {
            t[std::u32string{base, U'ャ'}] = {consonant, "a"};
            t[std::u32string{base, U'ュ'}] = {consonant, "u"};
            t[std::u32string{base, U'ョ'}] = {consonant, "o"};
            t[std::u32string{base, U'ェ'}] = {consonant, "e"};
        };
        palatal(U'キ', "ky");
        palatal(U'ギ', "gy");
        palatal(U'シ', "sh");
        palatal(U'ジ', "j");
        palatal(U'チ', "ch");
        palatal(U'ヂ', "j");
        palatal(U'ニ', "ny");
        palatal(U'ヒ', "hy");
        palatal(U'ビ', "by");
        palatal(U'ピ', "py");
        palatal(U'ミ', "my");
        palatal(U'リ', "ry");
        // Other small-kana combinations of loanwords.
        const std::pair<std::u32string_view, MoraEntry> others[] = {
            {U"ティ", {"t", "i"}},  {U"トゥ", {"t", "u"}},  {U"ディ", {"d", "i"}},  {U"ドゥ", {"d", "u"}},
            {U"テュ", {"ty", "u"}}, {U"デュ", {"dy", "u"}}, {U"ファ", {"f", "a"}},  {U"フィ", {"f", "i"}},
            {U"フェ", {"f", "e"}},  {U"フォ", {"f", "o"}},  {U"フュ", {"hy", "u"}}, {U"ウィ", {"w", "i"}},
            {U"ウェ", {"w", "e"}},  {U"ウォ", {"w", "o"}},  {U"ヴァ", {"v", "a"}},  {U"ヴィ", {"v", "i"}},
            {U"ヴェ", {"v", "e"}},  {U"ヴォ", {"v", "o"}},  {U"ツァ", {"ts", "a"}}, {U"ツィ", {"ts", "i"}},
            {U"ツェ", {"ts", "e"}}, {U"ツォ", {"ts", "o"}}, {U"スィ", {"s", "i"}},  {U"ズィ", {"z", "i"}},
            {U"イェ", {"y", "e"}},  {U"クァ", {"kw", "a"}}, {U"グァ", {"gw", "a"}}, {U"クヮ", {"kw", "a"}},
            {U"グヮ", {"gw", "a"}},
        };
        for (const auto& [kana, entry] : others) t[std::u32string(kana)] = entry;
        return t;
    }();
    return table;
}

const char* const kDigitKana[] = {"ゼロ", "イチ", "ニ", "サン", "ヨン", "ゴ", "ロク", "ナナ", "ハチ", "キュー"};
// Accent types of the digits read alone, as the dictionary gives them.
constexpr int kDigitAccent[] = {1, 2, 1, 0, 1, 1, 2, 1, 2, 1};

std::u32string u32(std::string_view utf8) {
    return decodeUtf8(utf8);
}

// A numeral built element by element; the accent is the last element's,
// counted from the numeral's start (a flat last element keeps it flat).
struct NumeralBuilder {
    std::u32string kana;
    int morae = 0;
    int accent = 0;
    void add(std::u32string_view element, int elementAccent) {
        accent = elementAccent == 0 ? 0 : morae + elementAccent;
        kana += element;
        if (const auto m = moraeOf(element)) morae += static_cast<int>(m->size());
    }
};

void addDigitsOneByOne(NumeralBuilder& out, std::string_view digits) {
    for (char d : digits) out.add(u32(kDigitKana[d - '0']), kDigitAccent[d - '0']);
}

// 1 to 9999, with the sound changes of 百 and 千.
void addGroup(NumeralBuilder& out, int value) {
    const int thousands = value / 1000, hundreds = value / 100 % 10, tens = value / 10 % 10, ones = value % 10;
    if (thousands == 1) out.add(U"セン", 1);
    else if (thousands == 3) out.add(U"サンゼン", 3);
    else if (thousands == 8) out.add(U"ハッセン", 3);
    else if (thousands > 0) {
        out.add(u32(kDigitKana[thousands]), kDigitAccent[thousands]);
        out.add(U"セン", 1);
    }
    if (hundreds == 1) out.add(U"ヒャク", 2);
    else if (hundreds == 3) out.add(U"サンビャク", 1);
    else if (hundreds == 6) out.add(U"ロッピャク", 4);
    else if (hundreds == 8) out.add(U"ハッピャク", 4);
    else if (hundreds > 0) {
        out.add(u32(kDigitKana[hundreds]), kDigitAccent[hundreds]);
        out.add(U"ヒャク", 2);
    }
    if (tens > 1) out.add(u32(kDigitKana[tens]), kDigitAccent[tens]);
    if (tens > 0) out.add(U"ジュー", 1);
    if (ones > 0) out.add(u32(kDigitKana[ones]), kDigitAccent[ones]);
}

}  // namespace

bool isKatakana(std::u32string_view text) {
    if (text.empty()) return false;
    for (char32_t c : text)
        if (!((c >= U'ァ' && c <= U'ヺ') || c == kLong)) return false;
    return true;
}

std::optional<std::vector<Mora>> moraeOf(std::u32string_view kana) {
    const auto& table = moraTable();
    std::vector<Mora> out;
    std::size_t i = 0;
    while (i < kana.size()) {
        const char32_t c = kana[i];
        if (c == kMark) {
            if (!out.empty()) out.back().marked = true;
            ++i;
            continue;
        }
        if (c == kLong) {
            // A long mark repeats a vowel; after ン, ッ or nothing it adds nothing.
            if (!out.empty() && out.back().vowel.size() == 1 && out.back().vowel != "N")
                out.push_back({"", out.back().vowel, false});
            ++i;
            continue;
        }
        if (i + 1 < kana.size()) {
            const auto two = table.find(std::u32string(kana.substr(i, 2)));
            if (two != table.end()) {
                out.push_back({two->second.consonant, two->second.vowel, false});
                i += 2;
                continue;
            }
        }
        const auto one = table.find(std::u32string(1, c));
        if (one == table.end()) return std::nullopt;
        out.push_back({one->second.consonant, one->second.vowel, false});
        ++i;
    }
    return out;
}

Reading readNumber(std::string_view digits, std::string_view fraction, std::u32string_view counter) {
    NumeralBuilder out;
    const bool allZero = digits.find_first_not_of('0') == std::string_view::npos;
    if (allZero && digits.size() == 1) {
        out.add(U"ゼロ", 1);
    } else if (digits.size() > 1 && digits[0] == '0') {
        addDigitsOneByOne(out, digits);  // a code or a zero-padded number
    } else if (digits.size() > 16) {
        addDigitsOneByOne(out, digits);  // beyond 9999兆
    } else {
        static const char32_t* const units[] = {U"", U"マン", U"オク", U"チョー"};
        const std::size_t groups = (digits.size() + 3) / 4;
        std::size_t start = 0;
        for (std::size_t g = groups; g-- > 0;) {
            const std::size_t length = digits.size() - start - g * 4;
            int value = 0;
            for (char d : digits.substr(start, length)) value = value * 10 + (d - '0');
            start += length;
            if (value == 0) continue;
            addGroup(out, value);
            if (g > 0) out.add(units[g], 1);
        }
        // 四 before 年, 時 and 人 is yo.
        if (fraction.empty() && digits.back() == '4' && out.kana.ends_with(U"ヨン") &&
            (counter == U"年" || counter == U"時" || counter == U"人")) {
            out.kana.pop_back();
            out.morae -= 1;
            if (out.accent > out.morae) out.accent = out.morae;
        }
    }
    if (!fraction.empty()) {
        out.add(U"テン", 0);
        addDigitsOneByOne(out, fraction);
    }
    return {out.kana, out.accent};
}

std::optional<Reading> readLetters(std::u32string_view letters) {
    static const char* const names[] = {"エー",   "ビー",   "シー", "ディー", "イー", "エフ",   "ジー",
                                        "エイチ", "アイ",   "ジェー", "ケー", "エル", "エム",   "エヌ",
                                        "オー",   "ピー",   "キュー", "アール", "エス", "ティー", "ユー",
                                        "ブイ",   "ダブリュー", "エックス", "ワイ", "ゼット"};
    if (letters.empty()) return std::nullopt;
    NumeralBuilder out;
    for (char32_t c : letters) {
        int index = -1;
        if (c >= U'Ａ' && c <= U'Ｚ') index = static_cast<int>(c - U'Ａ');
        else if (c >= U'ａ' && c <= U'ｚ') index = static_cast<int>(c - U'ａ');
        if (index < 0) return std::nullopt;
        out.add(u32(names[index]), 1);
    }
    return Reading{out.kana, out.accent};
}

}  // namespace kw::g2p::japanese
