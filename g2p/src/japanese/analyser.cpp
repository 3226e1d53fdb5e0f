#include "g2p/src/japanese/analyser.h"

#include "g2p/src/japanese/reading.h"

#include <dlfcn.h>
#include <mecab.h>
#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace kw::g2p::japanese {

// ---- The dictionary folder -------------------------------------------------------

namespace {

bool isFolderWithDicrc(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::stat((folder + "/dicrc").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string findDictionaryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&findDictionaryFolder), &info) != 0 && info.dli_fname) {
        std::string file = info.dli_fname;
        const std::size_t slash = file.rfind('/');
        // The build writes the runtime folder beside the folder of the
        // library (build/lib and build/runtime) and of the programs; a copy
        // of the library in a folder of the runtime folder (native-voice/)
        // finds it one level up.
        const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
        for (const char* relative : {"/../runtime/naist-jdic", "/../naist-jdic"}) {
            const std::string candidate = folder + relative;
            if (isFolderWithDicrc(candidate)) return candidate;
        }
    }
#ifdef KW_G2P_INSTALLED_DICTIONARY
    if (isFolderWithDicrc(KW_G2P_INSTALLED_DICTIONARY)) return KW_G2P_INSTALLED_DICTIONARY;
#endif
    return {};
}

// ---- Words ------------------------------------------------------------------------------

namespace {

// One word as the analysis sees it: the dictionary's features, or those the
// analyser made for a number, an unknown word or a symbol.
struct Word {
    std::u32string surface;
    std::string pos, pos1;
    std::vector<Mora> morae;
    int accent = 0;
    std::string chainRule = "*";
    bool pause = false;  // punctuation: ends the phrase with a pause
};

std::vector<std::string_view> splitFeatures(std::string_view features) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = features.find(',', start);
        out.push_back(features.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

bool isFullWidthDigit(char32_t c) {
    return c >= U'０' && c <= U'９';
}

bool allDigits(std::u32string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), isFullWidthDigit);
}

std::string asciiDigits(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) out.push_back(static_cast<char>('0' + (c - U'０')));
    return out;
}

bool isPausePunctuation(std::u32string_view surface, std::string_view pos, std::string_view pos1) {
    if (pos == "記号" && (pos1 == "句点" || pos1 == "読点")) return true;
    static constexpr std::u32string_view pausing[] = {U"？", U"！", U"…", U"‥", U"：", U"；", U"，", U"．"};
    return std::find(std::begin(pausing), std::end(pausing), surface) != std::end(pausing);
}

struct Node {
    std::u32string surface;
    std::string featureText;
    std::vector<std::string_view> features;
    bool unknown = false;
};

// The number that starts at nodes[i]: its digits with thousands separators
// ("，" before exactly three digits) and a decimal part ("．" and digits).
// Returns the index after it.
std::size_t readNumberAt(const std::vector<Node>& nodes, std::size_t i, std::string& whole, std::string& fraction) {
    const auto digitsFrom = [&](std::size_t k, std::string& into) {
        while (k < nodes.size() && allDigits(nodes[k].surface)) into += asciiDigits(nodes[k++].surface);
        return k;
    };
    std::size_t k = digitsFrom(i, whole);
    const bool grouped = whole.size() <= 3;
    while (grouped && k + 1 < nodes.size() && nodes[k].surface == U"，") {
        std::string group;
        const std::size_t after = digitsFrom(k + 1, group);
        if (group.size() != 3) break;
        whole += group;
        k = after;
    }
    if (k + 1 < nodes.size() && nodes[k].surface == U"．" && allDigits(nodes[k + 1].surface)) k = digitsFrom(k + 1, fraction);
    return k;
}

// Numerals written in kanji: 二千二十四 by their units, 二〇二四 digit by
// digit. nullopt for a character of neither kind.
int kanjiDigit(char32_t c) {
    static constexpr std::u32string_view digits = U"〇一二三四五六七八九";
    const std::size_t at = digits.find(c);
    return at == std::u32string_view::npos ? -1 : static_cast<int>(at);
}

std::uint64_t kanjiUnit(char32_t c) {
    switch (c) {
    case U'十': return 10;
    case U'百': return 100;
    case U'千': return 1000;
    case U'万': return 10000;
    case U'億': return 100000000;
    case U'兆': return 1000000000000;
    default: return 0;
    }
}

bool isKanjiNumeral(const Node& node) {
    return node.surface.size() == 1 && node.features.size() > 1 && node.features[0] == "名詞" &&
           node.features[1] == "数" && (kanjiDigit(node.surface[0]) >= 0 || kanjiUnit(node.surface[0]) != 0);
}

// The ASCII digits of a run of kanji numerals.
std::string kanjiNumberDigits(std::u32string_view run) {
    const bool positional = std::none_of(run.begin(), run.end(), [](char32_t c) { return kanjiUnit(c) != 0; });
    std::string out;
    if (positional) {
        for (char32_t c : run) out.push_back(static_cast<char>('0' + kanjiDigit(c)));
        return out;
    }
    // Below 万 a unit multiplies the digit before it (or one); 万, 億 and 兆
    // multiply everything since the last of them.
    std::uint64_t total = 0, section = 0, digit = 0;
    bool hasDigit = false;
    for (char32_t c : run) {
        const std::uint64_t unit = kanjiUnit(c);
        if (unit == 0) {
            digit = digit * 10 + static_cast<std::uint64_t>(kanjiDigit(c));
            hasDigit = true;
        } else if (unit < 10000) {
            section += (hasDigit ? digit : 1) * unit;
            digit = 0;
            hasDigit = false;
        } else {
            const std::uint64_t part = section + digit;
            total += (part == 0 ? 1 : part) * unit;
            section = digit = 0;
            hasDigit = false;
        }
    }
    return std::to_string(total + section + digit);
}

Word wordFromReading(std::u32string surface, const Reading& reading, std::string pos, std::string pos1) {
    Word w;
    w.surface = std::move(surface);
    w.pos = std::move(pos);
    w.pos1 = std::move(pos1);
    w.morae = moraeOf(reading.kana).value_or(std::vector<Mora>{});
    w.accent = reading.accent;
    return w;
}

std::vector<Word> wordsOf(const std::vector<Node>& nodes) {
    std::vector<Word> words;
    for (std::size_t i = 0; i < nodes.size();) {
        const Node& node = nodes[i];
        const auto feature = [&](std::size_t k) { return k < node.features.size() ? node.features[k] : std::string_view("*"); };
        if (isKanjiNumeral(node)) {
            std::size_t next = i;
            std::u32string surface;
            while (next < nodes.size() && isKanjiNumeral(nodes[next]) && surface.size() < 24)
                surface += nodes[next++].surface;
            const std::u32string counter = next < nodes.size() ? nodes[next].surface : std::u32string();
            const std::string digits = kanjiNumberDigits(surface);
            words.push_back(wordFromReading(std::move(surface), readNumber(digits, "", counter), "名詞", "数"));
            i = next;
            continue;
        }
        if (allDigits(node.surface)) {
            std::string whole, fraction;
            const std::size_t next = readNumberAt(nodes, i, whole, fraction);
            const std::u32string counter = next < nodes.size() ? nodes[next].surface : std::u32string();
            std::u32string surface;
            for (std::size_t k = i; k < next; ++k) surface += nodes[k].surface;
            words.push_back(wordFromReading(std::move(surface), readNumber(whole, fraction, counter), "名詞", "数"));
            i = next;
            continue;
        }
        ++i;
        const std::string_view pos = feature(0), pos1 = feature(1);
        if (isPausePunctuation(node.surface, pos, pos1)) {
            Word w;
            w.surface = node.surface;
            w.pos = "記号";
            w.pause = true;
            words.push_back(std::move(w));
            continue;
        }
        const std::string_view pron = feature(8);
        const std::optional<std::vector<Mora>> morae = node.unknown ? std::nullopt : moraeOf(decodeUtf8(pron));
        if (morae && !morae->empty()) {
            Word w;
            w.surface = node.surface;
            w.pos = std::string(pos);
            w.pos1 = std::string(pos1);
            w.morae = *morae;
            // "type/morae"; an unreadable type leaves the word flat.
            const std::string_view accent = feature(9);
            w.accent = std::atoi(std::string(accent.substr(0, accent.find('/'))).c_str());
            w.chainRule = std::string(feature(10));
            words.push_back(std::move(w));
            continue;
        }
        // Unknown words: katakana reads as itself (flat), Latin letters by
        // their names; other symbols make no sound.
        if (isKatakana(node.surface)) {
            words.push_back(wordFromReading(node.surface, Reading{node.surface, 0}, "名詞", "一般"));
        } else if (const std::optional<Reading> letters = readLetters(node.surface)) {
            words.push_back(wordFromReading(node.surface, *letters, "名詞", "一般"));
        }
    }
    return words;
}

// ---- Accent phrases ------------------------------------------------------------------------

struct Phrase {
    std::vector<Mora> morae;
    int accent = 0;
    bool pauseBefore = false;
};

// Particles, auxiliaries, suffixes and dependent words lean on the word
// before them.
bool attaches(const Word& word, const Word& previous) {
    if (word.pos == "助詞" || word.pos == "助動詞") return true;
    if (word.pos1 == "接尾" || word.pos1 == "非自立") return true;
    return previous.pos == "接頭詞";
}

// The rule of a chain-rule text that applies after a word of this part of
// speech: "名詞%F2@1/動詞%F1" picks by part of speech, "C3" applies after
// any. "*" when none applies.
std::pair<std::string, int> chainRule(std::string_view rules, std::string_view previousPos) {
    std::size_t start = 0;
    while (start <= rules.size()) {
        std::size_t slash = rules.find('/', start);
        if (slash == std::string_view::npos) slash = rules.size();
        std::string_view item = rules.substr(start, slash - start);
        start = slash + 1;
        const std::size_t percent = item.find('%');
        if (percent != std::string_view::npos) {
            if (item.substr(0, percent) != previousPos) continue;
            item.remove_prefix(percent + 1);
        }
        int add = 0;
        if (const std::size_t at = item.find('@'); at != std::string_view::npos) {
            add = std::atoi(std::string(item.substr(at + 1)).c_str());
            item = item.substr(0, at);
        }
        return {std::string(item), add};
    }
    return {"*", 0};
}

// The phrase's accent once `word` joins it (size: the phrase's morae so far).
int chainedAccent(int accent, int size, const Word& word, std::string_view previousPos) {
    const auto [rule, add] = chainRule(word.chainRule, previousPos);
    if (rule == "F2") return accent == 0 ? size + add : accent;
    if (rule == "F3") return accent != 0 ? size + add : accent;
    if (rule == "F4") return size + add;
    if (rule == "F5" || rule == "C4") return 0;
    if (rule == "C1") return size + word.accent;
    if (rule == "C2") return size + 1;
    if (rule == "C3") return size;
    return accent;  // F1, C5, "*" and rules this reader does not know
}

std::vector<Phrase> phrasesOf(const std::vector<Word>& words) {
    std::vector<Phrase> phrases;
    bool pausePending = false;
    bool open = false;
    const Word* previous = nullptr;
    for (const Word& word : words) {
        if (!word.pause && word.morae.empty()) continue;  // nothing to say: no phrase, no break
        if (word.pause) {
            if (!phrases.empty()) pausePending = true;
            open = false;
            previous = nullptr;
            continue;
        }
        if (open && previous && attaches(word, *previous)) {
            Phrase& p = phrases.back();
            p.accent = chainedAccent(p.accent, static_cast<int>(p.morae.size()), word, previous->pos);
            p.morae.insert(p.morae.end(), word.morae.begin(), word.morae.end());
        } else {
            Phrase p;
            p.morae = word.morae;
            p.accent = word.accent;
            p.pauseBefore = pausePending;
            phrases.push_back(std::move(p));
            pausePending = false;
            open = true;
        }
        previous = &word;
    }
    for (Phrase& p : phrases) p.accent = std::clamp(p.accent, 0, static_cast<int>(p.morae.size()));
    return phrases;
}

// ---- Devoicing -----------------------------------------------------------------------------

bool isVoiceless(std::string_view consonant) {
    static constexpr std::string_view voiceless[] = {"k", "ky", "kw", "s", "sh", "t", "ty", "ch", "ts", "h", "hy", "f", "p", "py"};
    return std::find(std::begin(voiceless), std::end(voiceless), consonant) != std::end(voiceless);
}

// i and u between voiceless consonants, and the marked morae, lose their
// voice; never on an accent nucleus.
void devoice(std::vector<Phrase>& phrases) {
    struct At {
        Mora* mora;
        bool nucleus;
        bool pauseBefore;
    };
    std::vector<At> all;
    for (Phrase& p : phrases)
        for (std::size_t k = 0; k < p.morae.size(); ++k)
            all.push_back({&p.morae[k], p.accent == static_cast<int>(k) + 1, k == 0 && p.pauseBefore});
    for (std::size_t i = 0; i < all.size(); ++i) {
        Mora& m = *all[i].mora;
        const bool next = i + 1 < all.size() && !all[i + 1].pauseBefore;
        const bool closeVowel = m.vowel == "i" || m.vowel == "u";
        const bool between = closeVowel && isVoiceless(m.consonant) && next && isVoiceless(all[i + 1].mora->consonant);
        const bool vowel = m.vowel.size() == 1 && m.vowel != "N";
        if (vowel && !all[i].nucleus && (between || m.marked)) m.vowel[0] = static_cast<char>(m.vowel[0] - 'a' + 'A');
    }
}

// ---- Labels --------------------------------------------------------------------------------

struct Phone {
    std::string name;
    int a1 = 0, a2 = 0, a3 = 0;
    bool accent = false;  // false: silence or pause, "xx" in the A field
};

std::vector<std::string> labelsOf(const std::vector<Phrase>& phrases) {
    std::vector<Phone> phones;
    if (phrases.empty()) return {};
    phones.push_back({"sil"});
    for (const Phrase& p : phrases) {
        if (p.pauseBefore) phones.push_back({"pau"});
        const int count = static_cast<int>(p.morae.size());
        const int nucleus = p.accent == 0 ? count : p.accent;
        for (int k = 0; k < count; ++k) {
            const Mora& m = p.morae[static_cast<std::size_t>(k)];
            const int position = k + 1;
            const Phone base{"", position - nucleus, position, count - position + 1, true};
            if (!m.consonant.empty()) {
                Phone c = base;
                c.name = m.consonant;
                phones.push_back(c);
            }
            Phone v = base;
            v.name = m.vowel;
            phones.push_back(v);
        }
    }
    phones.push_back({"sil"});

    static const std::string rest =
        "/B:xx-xx_xx/C:xx_xx+xx/D:xx+xx_xx/E:xx_xx!xx_xx-xx/F:xx_xx#xx_xx@xx_xx|xx_xx/G:xx_xx%xx_xx_xx/H:xx_xx/"
        "I:xx-xx@xx+xx&xx-xx|xx+xx/J:xx_xx/K:xx+xx-xx";
    std::vector<std::string> out;
    out.reserve(phones.size());
    const auto name = [&](std::ptrdiff_t k) -> const std::string& {
        static const std::string none = "xx";
        return k < 0 || k >= static_cast<std::ptrdiff_t>(phones.size()) ? none : phones[static_cast<std::size_t>(k)].name;
    };
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(phones.size()); ++i) {
        const Phone& p = phones[static_cast<std::size_t>(i)];
        std::string label = name(i - 2) + "^" + name(i - 1) + "-" + p.name + "+" + name(i + 1) + "=" + name(i + 2) + "/A:";
        if (p.accent)
            label += std::to_string(p.a1) + "+" + std::to_string(p.a2) + "+" + std::to_string(p.a3);
        else
            label += "xx+xx+xx";
        label += rest;
        out.push_back(std::move(label));
    }
    return out;
}

}  // namespace

// ---- The analyser ----------------------------------------------------------------------------

struct JapaneseAnalyser::State {
    mecab_model_t* model = nullptr;
    mecab_t* tagger = nullptr;
    std::unique_ptr<icu::Transliterator> widen;
    const icu::Normalizer2* nfc = nullptr;

    ~State() {
        if (tagger) mecab_destroy(tagger);
        if (model) mecab_model_destroy(model);
    }
};

JapaneseAnalyser::JapaneseAnalyser(std::unique_ptr<State> state) : state_(std::move(state)) {}
JapaneseAnalyser::~JapaneseAnalyser() = default;

std::variant<std::unique_ptr<JapaneseAnalyser>, std::string> JapaneseAnalyser::open(const std::string& folder) {
    if (folder.empty() || !isFolderWithDicrc(folder))
        return std::string("the Japanese dictionary folder is missing: ") + (folder.empty() ? "(not found)" : folder);
    auto state = std::make_unique<State>();
    // Our own rc file and folder: no user or system mecabrc takes part.
    const std::string rc = folder + "/dicrc";
    std::string program = "kelwick-g2p", r = "-r", d = "-d", rcCopy = rc, folderCopy = folder;
    char* argv[] = {program.data(), r.data(), rcCopy.data(), d.data(), folderCopy.data()};
    state->model = mecab_model_new(5, argv);
    if (!state->model) {
        const char* why = mecab_strerror(nullptr);
        return std::string("cannot load the Japanese dictionary: ") + (why ? why : "unknown error");
    }
    state->tagger = mecab_model_new_tagger(state->model);
    if (!state->tagger) return std::string("cannot make the Japanese tagger");

    UErrorCode status = U_ZERO_ERROR;
    state->nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string("no NFC normaliser: ") + u_errorName(status);
    state->widen.reset(icu::Transliterator::createInstance("Halfwidth-Fullwidth", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !state->widen) return std::string("no Halfwidth-Fullwidth transliterator: ") + u_errorName(status);
    return std::unique_ptr<JapaneseAnalyser>(new JapaneseAnalyser(std::move(state)));
}

std::variant<std::vector<std::string>, std::string> JapaneseAnalyser::labels(std::string_view text) const {
    // NFC, then full width, as the dictionary writes its entries.
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString unicode =
        state_->nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
    if (U_FAILURE(status)) return std::string("cannot normalise the text: ") + u_errorName(status);
    state_->widen->transliterate(unicode);
    std::string normalised;
    unicode.toUTF8String(normalised);

    mecab_lattice_t* lattice = mecab_model_new_lattice(state_->model);
    if (!lattice) return std::string("cannot make a MeCab lattice");
    mecab_lattice_set_sentence2(lattice, normalised.data(), normalised.size());
    if (!mecab_parse_lattice(state_->tagger, lattice)) {
        std::string why = mecab_lattice_strerror(lattice);
        mecab_lattice_destroy(lattice);
        return "MeCab cannot analyse the text: " + why;
    }
    // The nodes point into the lattice: their texts are copied out before it goes.
    std::vector<Node> nodes;
    for (const mecab_node_t* n = mecab_lattice_get_bos_node(lattice); n; n = n->next) {
        if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE) continue;
        Node node;
        node.surface = decodeUtf8(std::string_view(n->surface, n->length));
        node.featureText = n->feature ? n->feature : "";
        node.unknown = n->stat == MECAB_UNK_NODE;
        nodes.push_back(std::move(node));
    }
    mecab_lattice_destroy(lattice);
    // The views point into each node's own text, which no longer moves.
    for (Node& node : nodes) node.features = splitFeatures(node.featureText);

    std::vector<Phrase> phrases = phrasesOf(wordsOf(nodes));
    devoice(phrases);
    return labelsOf(phrases);
}

}  // namespace kw::g2p::japanese

namespace kw::g2p {

std::variant<std::unique_ptr<G2pEngine>, std::string> makeJapaneseEngine(const std::string& dictionaryFolder) {
    auto analyser = japanese::JapaneseAnalyser::open(dictionaryFolder);
    if (auto* error = std::get_if<std::string>(&analyser)) return std::move(*error);
    return std::unique_ptr<G2pEngine>(std::make_unique<japanese::JapaneseEngine>(
        std::move(std::get<std::unique_ptr<japanese::JapaneseAnalyser>>(analyser))));
}

std::variant<std::unique_ptr<G2pEngine>, std::string> makeJapaneseEngine() {
    return makeJapaneseEngine(japanese::findDictionaryFolder());
}

}  // namespace kw::g2p
