/*
 * Turns vCard text into people in one pass. The text is first unfolded into logical lines; each is
 * split at its first colon into a head, holding the name and parameters, and a value, which is
 * stored on the card being read. A card opens at BEGIN:VCARD and joins the result only at END, so
 * one that is cut short is dropped, as are lines outside a card.
 */
#include "platform/VCard.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <string>

#include "platform/Text.h"

namespace platform {

namespace {

std::string upper(std::string s) {
    // toupper() is undefined for negative values, which a plain char can hold for UTF-8 bytes,
    // hence the unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Unfolds continuation lines (a line break followed by a space or tab).
std::vector<std::string> logicalLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t end = text.find('\n', i);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(i, end - i));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            // Only one leading blank is removed: "NOTE:ab" followed by "  cd" gives "NOTE:ab cd".
            current += line.substr(1);
        } else {
            if (!current.empty()) lines.push_back(current);
            current = line;
        }
        // When no line break is left, end is text.size(), so this steps past it and ends the loop.
        i = end + 1;
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

std::string unescape(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (v[i] == '\\' && i + 1 < v.size()) {
            const char n = v[++i];
            out += (n == 'n' || n == 'N') ? '\n' : n;
        } else {
            out += v[i];
        }
    }
    return out;
}

// Splits on unescaped ';'.
std::vector<std::string> components(std::string_view v) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            // The pair is copied with its backslash so that unescape() can resolve it after the
            // split: "a\;b;c" gives "a;b" and "c".
            parts.back() += v.substr(i, 2);
            ++i;
        } else if (v[i] == ';') {
            parts.emplace_back();
        } else {
            parts.back() += v[i];
        }
    }
    for (auto& p : parts) p = unescape(p);
    return parts;
}

// The label of a TEL or EMAIL from its parameters ("TYPE=CELL,VOICE", or 2.1's bare "CELL").
std::string labelOf(const std::vector<std::string>& params, bool phone) {
    std::string all;
    for (const auto& p : params) all.append(",").append(upper(p));
    // The first match wins, so the order matters: "WORK,CELL" is "mobile", while "HOME,FAX" is
    // "home".
    if (phone && (all.find("CELL") != std::string::npos || all.find("MOBILE") != std::string::npos)) return "mobile";
    if (all.find("HOME") != std::string::npos) return "home";
    if (all.find("WORK") != std::string::npos) return "work";
    if (phone && all.find("FAX") != std::string::npos) return "fax";
    return "other";
}

std::optional<std::string> nonEmpty(std::string s) {
    s = std::string(platform::trimmed(s, platform::kBlanks));
    if (s.empty()) return std::nullopt;
    return s;
}

}  // namespace

std::vector<Person> parseVCards(std::string_view text) {
    std::vector<Person> people;
    std::optional<Person> card;
    std::string formatted;
    int nextValue = 0;
    for (const std::string& line : logicalLines(text)) {
        // Only the first colon splits, so "TEL;VALUE=uri:tel:+123" keeps "tel:+123" as its value.
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string head = line.substr(0, colon);
        const std::string value = line.substr(colon + 1);
        // A group prefix ("item1.TEL") names nothing we need.
        if (auto dot = head.find('.'); dot != std::string::npos && dot < head.find(';')) head = head.substr(dot + 1);
        std::vector<std::string> params;
        std::stringstream hs(head);
        std::string piece, name;
        std::getline(hs, name, ';');
        while (std::getline(hs, piece, ';')) params.push_back(piece);
        name = upper(std::string(platform::trimmed(name, platform::kBlanks)));
        if (name == "BEGIN" && upper(std::string(platform::trimmed(value, platform::kBlanks))) == "VCARD") {
            // A BEGIN inside an open card discards that card. The record id counts finished people
            // only, so ids run 1, 2, 3 without gaps.
            card = Person{};
            card->recordId = static_cast<int>(people.size()) + 1;
            formatted.clear();
            nextValue = 0;
        } else if (!card) {
            continue;
        } else if (name == "END") {
            // FN can stand in for the name only here, because N may come after it in the card.
            if (!card->firstName && !card->middleName && !card->lastName && !formatted.empty())
                card->firstName = formatted;
            people.push_back(std::move(*card));
            card.reset();
        } else if (name == "N") {
            auto n = components(value);
            // N may have fewer than three parts: "Doe" alone gives one. Filling up to three keeps
            // the indexes below valid, and empty parts become nullopt.
            n.resize(std::max<std::size_t>(n.size(), 3));
            card->lastName = nonEmpty(n[0]);
            card->firstName = nonEmpty(n[1]);
            card->middleName = nonEmpty(n[2]);
        } else if (name == "FN") {
            formatted = platform::trimmed(unescape(value), platform::kBlanks);
        } else if (name == "TEL" || name == "EMAIL") {
            std::string v(platform::trimmed(unescape(value), platform::kBlanks));
            if (name == "TEL" && v.rfind("tel:", 0) == 0) v = v.substr(4);
            if (v.empty()) continue;
            // Phones and e-mails share one count within a card: TEL, EMAIL, TEL get 0, 1, 2. Empty
            // values were skipped above and use up no number.
            ContactValue cv{nextValue++, labelOf(params, name == "TEL"), v};
            (name == "TEL" ? card->phones : card->emails).push_back(std::move(cv));
        }
    }
    return people;
}

}  // namespace platform
