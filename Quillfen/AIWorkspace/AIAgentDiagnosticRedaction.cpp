#include "Quillfen/AIWorkspace/AIAgentDiagnosticRedaction.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <algorithm>

#include <vector>

namespace quillfen {

// The patterns are written in the common syntax of ICU and PCRE. Word boundaries and white space are
// Unicode-aware (the expressions are compiled with Unicode properties).
const std::array<DiagnosticRedactionRule, 8> diagnosticCredentialRules{{
    // A JSON member whose name ends in key, token, secret, password or authorization, with a string
    // value (escaped quotes included), keeps its name.
    {R"re((?i)"([^"\\\r\n]{0,120}(?:key|token|secret|password|authorization))"\s*:\s*"(?:[^"\\]|\\.)*")re",
        R"re("\1":"[REDACTED]")re"},
    // An Authorization header of any scheme but Bearer keeps the scheme.
    {R"re((?i)\b((?:proxy-)?authorization[ \t]*:[ \t]*)(?!bearer\b)([A-Za-z][A-Za-z0-9_-]*)[ \t]+[^\s,;"}]+)re",
        R"re(\1\2 [REDACTED])re"},
    // A bearer token in an Authorization header, however short.
    {R"re((?i)\b((?:proxy-)?authorization[ \t]*:[ \t]*)bearer[ \t]+[^\s,;"}]+)re", R"re(\1Bearer [REDACTED])re"},
    // A bearer token elsewhere, percent escapes included (X's tokens carry them).
    {R"re((?i)\bBearer\s+[A-Za-z0-9._~+/=%-]{12,})re", "Bearer [REDACTED]"},
    // A name ending in key, token, secret or password, followed by ":" or "=" on the same line: an
    // environment file's line (GITHUB_TOKEN=...), an address's query (?access_key=...&), an HTTP
    // header (x-api-key: ...) or a setting. A quoted value keeps its quotes; an unquoted one ends at
    // white space, a comma, a semicolon, a quote, a closing brace, "&", "<" or ">", and keeps a
    // Bearer or Basic scheme written before it.
    {R"re((?i)(?<![A-Za-z0-9_.-])([A-Za-z0-9_.-]{0,120}(?:key|token|secret|password))([ \t]*[:=][ \t]*)"(?:[^"\\]|\\.)*")re",
        R"re(\1\2"[REDACTED]")re"},
    // A bare "key:" in prose ("musical key: C major") is no credential: after ":" a value without a
    // digit stays; "key=" (an address's query, a setting) and any named key are masked whatever follows.
    {R"re((?i)(?<![A-Za-z0-9_.-])(?!key[ \t]*:[ \t]*[^\s0-9,;"}&<>]+(?:[\s,;"}&<>]|$))([A-Za-z0-9_.-]{0,120}(?:key|token|secret|password))([ \t]*[:=][ \t]*)((?>(?:(?:bearer|basic)[ \t]+)?))(?!\[REDACTED\])[^\s,;"}&<>]+)re",
        R"re(\1\2\3[REDACTED])re"},
    // An X bearer token, recognised by its shape: a run of capital A's and a long tail.
    {R"re(\bA{16,}[A-Za-z0-9%+/=_-]{20,})re", "[REDACTED]"},
    // A flight data service key: 32 hexadecimal digits, where the line speaks of a key or credential
    // before it (a checksum or an identifier of that shape in other text stays).
    {R"re((?i)(\b(?:key|keys|token|secret|password|credential|access)\b[^\r\n]{0,40}?)\b[0-9a-f]{32}\b)re",
        R"re(\1[REDACTED])re"},
}};

const std::array<DiagnosticRedactionRule, 4> diagnosticRedactionRules{{
    // A credential-like name followed by ":" or "=" and a value keeps the name as written.
    {R"((?i)\b(api[ _-]?key|password|access[ _-]?token|auth(?:entication)?[ _-]?token|secret)\b\s*[:=]\s*[^\s,;\"}]+)",
        R"(\1: [REDACTED])"},
    // A JSON member with one of these names and a string value is replaced whole.
    {R"((?i)\"(?:api_?key|token|secret|password|authorization)\"\s*:\s*\"[^\"]*\")", R"("credential":"[REDACTED]")"},
    // Secret keys of the providers the chat engine talks to: OpenAI, Anthropic and xAI.
    {R"((?i)\b(?:sk-ant-|sk-|xai-)[A-Za-z0-9_-]{12,}\b)", "[REDACTED]"},
    {R"((?i)\bBearer\s+[A-Za-z0-9._~+/=-]{12,}\b)", "Bearer [REDACTED]"},
}};

namespace {

struct CompiledRule {
    QRegularExpression expression;
    QString replacement;
};

// Compiled once; a pattern that does not compile is left out and the others still apply.
const std::vector<CompiledRule>& compiledRedactionRules()
{
    static const std::vector<CompiledRule> rules = [] {
        std::vector<CompiledRule> compiled;
        const auto compile = [&compiled](const DiagnosticRedactionRule& rule) {
            QRegularExpression expression(QString::fromUtf8(rule.pattern.data(), qsizetype(rule.pattern.size())),
                QRegularExpression::UseUnicodePropertiesOption);
            if (!expression.isValid()) {
                return;
            }
            expression.optimize();
            compiled.push_back(
                {expression, QString::fromUtf8(rule.replacement.data(), qsizetype(rule.replacement.size()))});
        };
        std::ranges::for_each(diagnosticCredentialRules, compile);
        std::ranges::for_each(diagnosticRedactionRules, compile);
        return compiled;
    }();
    return rules;
}

void replaceAll(std::string& text, std::string_view needle, std::string_view replacement)
{
    std::size_t position = 0;
    while ((position = text.find(needle, position)) != std::string::npos) {
        text.replace(position, needle.size(), replacement);
        position += replacement.size();
    }
}

bool isSensitiveArgumentName(const std::string& name)
{
    std::string normalised = lowercased(name);
    std::erase_if(normalised, [](char c) { return c == '_' || c == '-'; });
    for (const auto fragment : sensitiveArgumentKeyFragments) {
        if (normalised.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Every occurrence of a known secret, as written and percent-encoded, becomes the marker.
void maskKnownSecrets(std::string& text, const std::vector<std::string>& knownSecrets)
{
    for (const auto& secret : knownSecrets) {
        if (secret.size() < diagnosticKnownSecretMinimumLength) {
            continue;
        }
        replaceAll(text, secret, diagnosticRedactionMarker);
        const std::string encoded = QUrl::toPercentEncoding(QString::fromStdString(secret)).toStdString();
        if (encoded != secret) {
            replaceAll(text, encoded, diagnosticRedactionMarker);
        }
    }
}

std::string redactedWithKnownSecrets(std::string_view text, const std::vector<std::string>& knownSecrets)
{
    return redactedDiagnosticText(text, diagnosticHomeFolder(), knownSecrets);
}

std::optional<std::string> sanitizedText(
    const std::optional<std::string>& text, std::size_t limit, const std::vector<std::string>& knownSecrets)
{
    if (!text) {
        return std::nullopt;
    }
    return cappedDiagnosticText(redactedWithKnownSecrets(*text, knownSecrets), limit);
}

} // namespace

std::string diagnosticHomeFolder()
{
    std::string home = QDir::homePath().toStdString();
    while (!home.empty() && home.back() == '/') {
        home.pop_back();
    }
    return home;
}

std::string redactedDiagnosticText(std::string_view text)
{
    return redactedDiagnosticText(text, diagnosticHomeFolder());
}

std::string redactedDiagnosticText(std::string_view text, std::string_view homeFolder)
{
    return redactedDiagnosticText(text, homeFolder, {});
}

std::string redactedDiagnosticText(
    std::string_view text, std::string_view homeFolder, const std::vector<std::string>& knownSecrets)
{
    std::string withoutHome(text);
    maskKnownSecrets(withoutHome, knownSecrets);
    if (!homeFolder.empty()) {
        replaceAll(withoutHome, homeFolder, diagnosticHomeReplacement);
    }
    QString redacted = QString::fromStdString(withoutHome);
    for (const auto& rule : compiledRedactionRules()) {
        redacted.replace(rule.expression, rule.replacement);
    }
    return redacted.toStdString();
}

std::string cappedDiagnosticText(std::string_view text, std::size_t limit)
{
    // A character is at least one byte, so a text of no more bytes than the limit is never cut.
    if (text.size() <= limit || characterCount(text) <= limit) {
        return std::string(text);
    }
    return characterPrefix(text, limit) + std::string(diagnosticTruncationMarker);
}

AIAgentDiagnosticEvent sanitizedEvent(const AIAgentDiagnosticEvent& event, const std::vector<std::string>& knownSecrets)
{
    AIAgentDiagnosticEvent out = event;
    out.schema = aiAgentDiagnosticSchemaVersion;
    out.source = cappedDiagnosticText(redactedWithKnownSecrets(event.source, knownSecrets), diagnosticSourceLimit);
    out.provider = sanitizedText(event.provider, diagnosticProviderLimit, knownSecrets);
    out.model = sanitizedText(event.model, diagnosticModelLimit, knownSecrets);
    out.action = sanitizedText(event.action, diagnosticActionLimit, knownSecrets);
    out.module = sanitizedText(event.module, diagnosticModuleLimit, knownSecrets);
    out.command = sanitizedText(event.command, diagnosticCommandLimit, knownSecrets);
    out.detail = sanitizedText(event.detail, diagnosticDetailLimit, knownSecrets);
    if (event.arguments) {
        out.arguments = sanitizedArguments(*event.arguments, knownSecrets);
    }
    if (event.durationMilliseconds && *event.durationMilliseconds < 0) {
        out.durationMilliseconds = 0;
    }
    return out;
}

AIJSONValue::Object sanitizedArguments(
    const AIJSONValue::Object& arguments, const std::vector<std::string>& knownSecrets)
{
    AIJSONValue::Object out;
    std::size_t taken = 0;
    for (const auto& [name, value] : arguments) {
        if (taken++ == diagnosticArgumentMemberLimit) {
            break;
        }
        auto [newName, newValue] = sanitizedArgument(name, value, knownSecrets);
        out.insert_or_assign(std::move(newName), std::move(newValue));
    }
    return out;
}

std::pair<std::string, AIJSONValue> sanitizedArgument(
    const std::string& name, const AIJSONValue& value, const std::vector<std::string>& knownSecrets)
{
    std::string newName
        = cappedDiagnosticText(redactedWithKnownSecrets(name, knownSecrets), diagnosticArgumentNameLimit);
    if (isSensitiveArgumentName(name)) {
        return {std::move(newName), AIJSONValue::string(std::string(diagnosticRedactionMarker))};
    }
    return {std::move(newName), sanitizedJSONValue(value, 0, knownSecrets)};
}

AIJSONValue sanitizedJSONValue(const AIJSONValue& value, int depth, const std::vector<std::string>& knownSecrets)
{
    if (depth > diagnosticArgumentDepthLimit) {
        return AIJSONValue::string(std::string(diagnosticDepthLimitMarker));
    }
    switch (value.kind()) {
    case AIJSONValue::Kind::string:
        return AIJSONValue::string(cappedDiagnosticText(
            redactedWithKnownSecrets(*value.asString(), knownSecrets), diagnosticArgumentStringLimit));
    case AIJSONValue::Kind::array: {
        const auto& elements = *value.asArray();
        AIJSONValue::Array out;
        const std::size_t count = std::min(elements.size(), diagnosticArgumentElementLimit);
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(sanitizedJSONValue(elements[i], depth + 1, knownSecrets));
        }
        return AIJSONValue::array(std::move(out));
    }
    case AIJSONValue::Kind::object:
        return AIJSONValue::object(sanitizedArguments(*value.asObject(), knownSecrets));
    case AIJSONValue::Kind::number:
    case AIJSONValue::Kind::boolean:
    case AIJSONValue::Kind::null:
        break;
    }
    return value;
}

} // namespace quillfen
