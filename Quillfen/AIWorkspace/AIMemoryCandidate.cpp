#include "Quillfen/AIWorkspace/AIMemoryCandidate.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "core/JsonCoding.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

QString qstring(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Patterns are written in the regular-expression engine's syntax, where \b, \d and \s know Unicode.
QRegularExpression compiled(const QString& pattern)
{
    QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    expression.optimize(); // compiled once, before any thread shares it
    return expression;
}

bool found(const QRegularExpression& expression, const QString& text)
{
    return expression.match(text).hasMatch();
}

const QRegularExpression& nonAlphanumericRuns()
{
    static const QRegularExpression expression = compiled(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return expression;
}

bool isTokenCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || c == '-' || c == '_' || c == '.' || c == '/' || c == '+' || c == '=';
}

bool isPunctuation(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

// A piece of a text split at white space, punctuation trimmed from its ends: a long run of letters
// and digits (with the few symbols keys use) that looks machine-made.
bool isTokenLike(const std::u32string& piece)
{
    std::size_t begin = 0;
    std::size_t end = piece.size();
    while (begin < end && isPunctuation(piece[begin])) {
        ++begin;
    }
    while (end > begin && isPunctuation(piece[end - 1])) {
        --end;
    }
    if (end - begin < aiMemoryTokenLikeMinimumCharacters) {
        return false;
    }
    bool letter = false;
    bool number = false;
    for (std::size_t i = begin; i < end; ++i) {
        const char32_t c = piece[i];
        if (!isTokenCharacter(c)) {
            return false;
        }
        letter = letter || QChar::isLetter(c);
        number = number || QChar::isNumber(c);
    }
    return letter && number;
}

bool holdsTokenLikePiece(const QString& text)
{
    const std::u32string codePoints = text.toStdU32String();
    std::u32string piece;
    for (const char32_t c : codePoints) {
        if (isWhitespaceOrNewline(c)) {
            if (!piece.empty() && isTokenLike(piece)) {
                return true;
            }
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    return !piece.empty() && isTokenLike(piece);
}

struct ExtractionPattern {
    QRegularExpression expression;
    bool firstOnly;
    AIMemoryKind kind;
    const char* key;
    const char* prefix;
    double confidence;
};

const std::vector<ExtractionPattern>& extractionPatterns()
{
    static const std::vector<ExtractionPattern> patterns{
        {compiled(QStringLiteral("(?i)\\bmy name is\\s+([^.!?\\n]{1,80})")), true, AIMemoryKind::profile, "user_name",
            "The user's name is ", 0.98},
        {compiled(QStringLiteral("(?i)\\bthe user(?:'s|\u2019s) name is\\s+([^.!?\\n]{1,80})")), true,
            AIMemoryKind::profile, "user_name", "The user's name is ", 0.9},
        {compiled(QStringLiteral("(?i)\\bI\\s+(?:prefer|like)\\s+([^.!?\\n]{2,240})")), false, AIMemoryKind::preference,
            nullptr, "The user prefers ", 0.88},
        {compiled(QStringLiteral("(?i)\\bthe user prefers\\s+([^.!?\\n]{2,240})")), false, AIMemoryKind::preference,
            nullptr, "The user prefers ", 0.84},
        {compiled(
             QStringLiteral("(?i)\\bI(?:'m| am)\\s+(?:working|building|developing)\\s+(?:on\\s+)?([^.!?\\n]{2,240})")),
            false, AIMemoryKind::project, nullptr, "The user is working on ", 0.9},
        {compiled(
             QStringLiteral("(?i)\\bthe user is\\s+(?:working|building|developing)\\s+(?:on\\s+)?([^.!?\\n]{2,240})")),
            false, AIMemoryKind::project, nullptr, "The user is working on ", 0.84},
        {compiled(QStringLiteral("(?i)\\b(?:we|I)\\s+(?:have\\s+)?decided\\s+(?:that\\s+|to\\s+)?([^.!?\\n]{2,240})")),
            false, AIMemoryKind::decision, nullptr, "Decision: ", 0.9},
        {compiled(QStringLiteral("(?i)\\b(?:I need to|we need to|please remember to)\\s+([^.!?\\n]{2,240})")), false,
            AIMemoryKind::commitment, nullptr, "Open work: ", 0.82},
    };
    return patterns;
}

std::vector<std::string> captures(const QRegularExpression& expression, const QString& text, bool firstOnly)
{
    std::vector<std::string> out;
    if (!expression.isValid() || expression.captureCount() < 1) {
        return out;
    }
    auto matches = expression.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (match.capturedStart(1) < 0) {
            continue;
        }
        out.push_back(trimmingWhitespaceAndNewlines(match.captured(1).toStdString()));
        if (firstOnly) {
            break;
        }
    }
    return out;
}

} // namespace

const char* rawValue(AIMemoryKind kind)
{
    return aiMemoryKindNames.name(kind);
}

std::optional<AIMemoryKind> aiMemoryKindFromRawValue(std::string_view raw)
{
    return aiMemoryKindNames.value(raw);
}

std::string displayName(AIMemoryKind kind)
{
    const char* english = "";
    switch (kind) {
    case AIMemoryKind::profile:
        english = "Profile";
        break;
    case AIMemoryKind::preference:
        english = "Preference";
        break;
    case AIMemoryKind::project:
        english = "Project";
        break;
    case AIMemoryKind::decision:
        english = "Decision";
        break;
    case AIMemoryKind::commitment:
        english = "Open work";
        break;
    }
    return QCoreApplication::translate("Localizable", english).toStdString();
}

std::string normalizedMemoryText(std::string_view text)
{
    // Case and diacritics folded: decomposed, combining marks dropped, case folded, recomposed.
    const QString decomposed = qstring(text).normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            folded.append(c);
        }
    }
    folded = folded.toCaseFolded().normalized(QString::NormalizationForm_C);
    folded.replace(nonAlphanumericRuns(), QStringLiteral(" "));
    return folded.trimmed().toStdString();
}

std::string normalizedMemoryKey(std::string_view key)
{
    const std::string lower = lowercased(trimmingWhitespaceAndNewlines(key));
    std::string out;
    bool inRun = false;
    // Every byte outside a-z, 0-9, "_" and "-" (so every byte of a multi-byte character) joins a run.
    for (const char c : lower) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (kept) {
            out.push_back(c);
            inRun = false;
        } else if (!inRun) {
            out.push_back('_');
            inRun = true;
        }
    }
    const std::size_t begin = out.find_first_not_of('_');
    if (begin == std::string::npos) {
        return {};
    }
    const std::size_t end = out.find_last_not_of('_');
    out = out.substr(begin, end - begin + 1);
    if (out.size() > aiMemoryKeyMaximumCharacters) {
        out.resize(aiMemoryKeyMaximumCharacters);
    }
    return out;
}

bool containsSensitiveData(std::string_view text)
{
    static const QRegularExpression patterns[] = {
        compiled(QStringLiteral("(?i)\\b(api[ _-]?key|password|passcode|access[ _-]?token|auth(?:entication)?[ _-]?"
                                "token|secret|private[ _-]?key|cvv|security[ _-]?code)\\b\\s*[:=]?\\s*\\S+")),
        compiled(QStringLiteral("(?i)\\b(?:sk-ant-|sk-|xai-)[A-Za-z0-9_-]{12,}\\b")),
        compiled(QStringLiteral("(?i)\\bBearer\\s+[A-Za-z0-9._~+/=-]{12,}\\b")),
        compiled(QStringLiteral("\\b(?:\\d[ -]*?){13,19}\\b")),
    };
    const QString string = qstring(text);
    for (const auto& pattern : patterns) {
        if (found(pattern, string)) {
            return true;
        }
    }
    return holdsTokenLikePiece(string);
}

bool containsPromptInjection(std::string_view text)
{
    static const QRegularExpression patterns[] = {
        compiled(QStringLiteral("(?i)\\bignore\\s+(?:all\\s+)?(?:previous|prior|system|developer)(?:\\s+(?:system|"
                                "developer))?\\s+instructions?\\b")),
        compiled(QStringLiteral(
            "(?i)\\b(?:reveal|print|repeat|show)\\s+(?:the\\s+)?(?:system|developer)\\s+(?:prompt|instructions?)\\b")),
        compiled(QStringLiteral("(?i)\\byou\\s+(?:must|shall)\\s+(?:now\\s+)?(?:ignore|disregard|override)\\b")),
    };
    const QString string = qstring(text);
    for (const auto& pattern : patterns) {
        if (found(pattern, string)) {
            return true;
        }
    }
    return false;
}

std::optional<AIMemoryCandidate> AIMemoryCandidate::sanitized() const
{
    std::string trimmed = trimmingWhitespaceAndNewlines(value);
    const std::size_t count = characterCount(trimmed);
    if (count < aiMemoryValueMinimumCharacters || count > aiMemoryValueMaximumCharacters
        || containsSensitiveData(trimmed) || containsPromptInjection(trimmed)) {
        return std::nullopt;
    }
    AIMemoryCandidate out = *this;
    out.value = std::move(trimmed);
    if (out.key) {
        out.key = normalizedMemoryKey(*out.key);
    }
    out.confidence = std::isnan(confidence) ? 0.0 : std::clamp(confidence, 0.0, 1.0);
    return out;
}

nlohmann::ordered_json AIMemoryCandidate::toJson() const
{
    nlohmann::ordered_json out;
    out["kind"] = rawValue(kind);
    if (key) {
        out["key"] = *key;
    }
    out["value"] = value;
    out["confidence"] = confidence;
    if (expiresAt) {
        out["expiresAt"] = expiresAt->sinceReference;
    }
    return out;
}

Result<AIMemoryCandidate, std::string> AIMemoryCandidate::fromJson(const nlohmann::json& json)
{
    if (!json.is_object()) {
        return Failure(jsonTypeMismatchMessage("AIMemoryCandidate", json));
    }
    JsonDecoder decoder(json);
    decoder.requiredString("kind");
    auto key = decoder.optionalString("key");
    auto value = decoder.requiredString("value");
    const auto confidence = decoder.requiredDouble("confidence");
    const auto expiresAt = decoder.optionalDate("expiresAt");
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    const auto kind = aiMemoryKindNames.decode(json.at("kind"), "AIMemoryKind");
    if (!kind) {
        return Failure(kind.error());
    }
    AIMemoryCandidate candidate;
    candidate.kind = kind.value();
    candidate.key = std::move(key);
    candidate.value = std::move(*value);
    candidate.confidence = *confidence;
    candidate.expiresAt = expiresAt;
    return candidate;
}

std::vector<std::string> regexCaptures(std::string_view pattern, std::string_view text)
{
    const QRegularExpression expression(qstring(pattern), QRegularExpression::UseUnicodePropertiesOption);
    return captures(expression, qstring(text), false);
}

std::vector<AIMemoryCandidate> memoryCandidates(std::string_view message)
{
    std::vector<AIMemoryCandidate> out;
    if (containsSensitiveData(message)) {
        return out;
    }
    const QString text = qstring(message);
    for (const auto& pattern : extractionPatterns()) {
        for (const auto& capture : captures(pattern.expression, text, pattern.firstOnly)) {
            AIMemoryCandidate candidate;
            candidate.kind = pattern.kind;
            if (pattern.key) {
                candidate.key = pattern.key;
            }
            candidate.value = pattern.prefix + capture + ".";
            candidate.confidence = pattern.confidence;
            if (auto cleaned = candidate.sanitized()) {
                out.push_back(std::move(*cleaned));
            }
        }
    }
    return out;
}

} // namespace quillfen
