#include "Quillfen/AIWorkspace/AIAgentDiagnosticRedaction.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QString>

#include <vector>

namespace quillfen {

// The patterns are written in the common syntax of ICU and PCRE. Word boundaries and white space are
// Unicode-aware (the expressions are compiled with Unicode properties).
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
        for (const auto& rule : diagnosticRedactionRules) {
            QRegularExpression expression(QString::fromUtf8(rule.pattern.data(), qsizetype(rule.pattern.size())),
                QRegularExpression::UseUnicodePropertiesOption);
            if (!expression.isValid()) {
                continue;
            }
            expression.optimize();
            compiled.push_back(
                {expression, QString::fromUtf8(rule.replacement.data(), qsizetype(rule.replacement.size()))});
        }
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
    std::erase(normalised, '_');
    for (const auto fragment : sensitiveArgumentKeyFragments) {
        if (normalised.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> sanitizedText(const std::optional<std::string>& text, std::size_t limit)
{
    if (!text) {
        return std::nullopt;
    }
    return cappedDiagnosticText(redactedDiagnosticText(*text), limit);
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
    std::string withoutHome(text);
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

AIAgentDiagnosticEvent sanitizedEvent(const AIAgentDiagnosticEvent& event)
{
    AIAgentDiagnosticEvent out = event;
    out.schema = aiAgentDiagnosticSchemaVersion;
    out.source = cappedDiagnosticText(redactedDiagnosticText(event.source), diagnosticSourceLimit);
    out.provider = sanitizedText(event.provider, diagnosticProviderLimit);
    out.model = sanitizedText(event.model, diagnosticModelLimit);
    out.action = sanitizedText(event.action, diagnosticActionLimit);
    out.module = sanitizedText(event.module, diagnosticModuleLimit);
    out.command = sanitizedText(event.command, diagnosticCommandLimit);
    out.detail = sanitizedText(event.detail, diagnosticDetailLimit);
    if (event.arguments) {
        out.arguments = sanitizedArguments(*event.arguments);
    }
    if (event.durationMilliseconds && *event.durationMilliseconds < 0) {
        out.durationMilliseconds = 0;
    }
    return out;
}

AIJSONValue::Object sanitizedArguments(const AIJSONValue::Object& arguments)
{
    AIJSONValue::Object out;
    std::size_t taken = 0;
    for (const auto& [name, value] : arguments) {
        if (taken++ == diagnosticArgumentMemberLimit) {
            break;
        }
        auto [newName, newValue] = sanitizedArgument(name, value);
        out.insert_or_assign(std::move(newName), std::move(newValue));
    }
    return out;
}

std::pair<std::string, AIJSONValue> sanitizedArgument(const std::string& name, const AIJSONValue& value)
{
    std::string newName = cappedDiagnosticText(redactedDiagnosticText(name), diagnosticArgumentNameLimit);
    if (isSensitiveArgumentName(name)) {
        return {std::move(newName), AIJSONValue::string(std::string(diagnosticRedactionMarker))};
    }
    return {std::move(newName), sanitizedJSONValue(value, 0)};
}

AIJSONValue sanitizedJSONValue(const AIJSONValue& value, int depth)
{
    if (depth > diagnosticArgumentDepthLimit) {
        return AIJSONValue::string(std::string(diagnosticDepthLimitMarker));
    }
    switch (value.kind()) {
    case AIJSONValue::Kind::string:
        return AIJSONValue::string(
            cappedDiagnosticText(redactedDiagnosticText(*value.asString()), diagnosticArgumentStringLimit));
    case AIJSONValue::Kind::array: {
        const auto& elements = *value.asArray();
        AIJSONValue::Array out;
        const std::size_t count = std::min(elements.size(), diagnosticArgumentElementLimit);
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(sanitizedJSONValue(elements[i], depth + 1));
        }
        return AIJSONValue::array(std::move(out));
    }
    case AIJSONValue::Kind::object:
        return AIJSONValue::object(sanitizedArguments(*value.asObject()));
    case AIJSONValue::Kind::number:
    case AIJSONValue::Kind::boolean:
    case AIJSONValue::Kind::null:
        break;
    }
    return value;
}

} // namespace quillfen
