/*
 * Fills a target row from a source row, either by a script or by a list of rules. beginRules
 * resolves the rules once into column index, type, evaluator and unit factor; mapRow then runs
 * them for each row, writing straight into the target's slots, with fitColumn converting or
 * refusing each value. When a script is set, it replaces the rules entirely. The prepared rules
 * hold until endMapping drops them, so beginRules has to come first for each mapping by rules.
 */
#include "core_api/Import/Vector/DefaultPropertyMapping.h"

#include "FdoBridge/Row.h"
#include "FdoBridge/TableDef.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/SchemaInfo.h"
#include "core_api/LogSources.h"

#include <QLocale>
#include <QString>

#include <cmath>

namespace kvo::api {

namespace {

// A number written in a text: C notation, no group separators (a "12,5" is no 125), finite.
bool numberInText(const std::wstring& text, double& number)
{
    // Built once on first use and shared by later calls, as the options never change.
    static const QLocale c = [] {
        QLocale l = QLocale::c();
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    bool ok = false;
    number = c.toDouble(QString::fromStdWString(text).trimmed(), &ok);
    // A parse can succeed and still give an infinity or NaN, which no number column should
    // receive.
    return ok && std::isfinite(number);
}

// Converts only if nothing is lost: 42.0 gives 42, while 42.5 returns false and leaves whole
// untouched. NaN fails the first comparison, because it never equals itself; an infinity passes
// that one and fails the range test.
bool wholeNumber(double d, int64_t& whole)
{
    // 2^63 itself is out of range; every double below it in magnitude converts.
    if (!(std::trunc(d) == d && std::fabs(d) < 9223372036854775808.0)) {
        return false;
    }
    whole = static_cast<int64_t>(d);
    return true;
}

// Brings a mapped value into the kind that a number or yes/no column holds (a blank text into
// null); false when it has no such form. Values of other columns, null and empty values stay as
// they are.
bool fitColumn(fdo::Value& value, fdo::DataType type)
{
    using Kind = fdo::Value::Kind;
    if (value.IsNull() ||
        (type != fdo::DataType::Double && type != fdo::DataType::Int64 && type != fdo::DataType::Bool)) {
        return true;
    }
    // A blank text (an empty field of a CSV file) is no value.
    if (value.kind() == Kind::Text && QString::fromStdWString(value.Text()).trimmed().isEmpty()) {
        value.SetNull();
        return true;
    }
    double number = 0.0;
    // The order of the branches matters: text is parsed only when the value is neither Int nor
    // Real, and a kind that is none of the three, such as a blob, goes straight to the refusal.
    if (value.kind() == Kind::Int) {
        number = static_cast<double>(value.AsInt());
    } else if (value.kind() == Kind::Real) {
        number = value.AsReal();
    } else if (value.kind() != Kind::Text || !numberInText(value.Text(), number)) {
        // Reached only by text that is no number, so "1" takes the numeric way below and "Yes" is
        // matched here, after trimming and lowering. A word outside the list, such as "on", is
        // refused.
        if (type == fdo::DataType::Bool && value.kind() == Kind::Text) {
            const QString text = QString::fromStdWString(value.Text()).trimmed().toLower();
            for (const auto& [word, yes] : {std::pair{"true", true},
                                            {"false", false},
                                            {"yes", true},
                                            {"no", false},
                                            {"t", true},
                                            {"f", false},
                                            {"y", true},
                                            {"n", false}}) {
                if (text == QLatin1String(word)) {
                    value.SetInt(yes ? 1 : 0);
                    return true;
                }
            }
        }
        return false;
    }
    // A Double column accepts an Int as it stands; only text is replaced by its parsed number, so
    // " 12.5 " becomes the real 12.5.
    if (type == fdo::DataType::Double) {
        if (value.kind() == Kind::Text) {
            value.SetReal(number);
        }
        return true;
    }
    int64_t whole = 0;
    // An Int is taken directly and not through number, because a double cannot hold every integer
    // above 2^53 exactly.
    if (value.kind() == Kind::Int) {
        whole = value.AsInt();
    } else if (!wholeNumber(number, whole)) {
        return false;
    }
    // For yes/no columns the number must be exactly 0 or 1: the text "1.0" becomes 1, while 2 is
    // refused.
    if (type == fdo::DataType::Bool && whole != 0 && whole != 1) {
        return false;
    }
    value.SetInt(whole);
    return true;
}

// Used only in the message after fitColumn has refused a value. That happens for Int64, Bool and
// Double columns alone, so the default branch stands for Double.
std::wstring kindOfColumn(fdo::DataType type)
{
    switch (type) {
    case fdo::DataType::Int64:
        return L"whole numbers";
    case fdo::DataType::Bool:
        return L"yes/no values (1 or 0, true or false)";
    default:
        return L"numbers";
    }
}

// A value as a message shows it: texts quoted and cut short, blobs by their size.
std::wstring shownValue(const fdo::Value& value)
{
    if (value.kind() == fdo::Value::Kind::Blob) {
        return L"of " + std::to_wstring(value.Blob().size()) + L" bytes";
    }
    std::wstring text = value.AsText();
    // The limit counts the dots: a text of 41 characters keeps its first 37 and ends up 40 long,
    // while one of exactly 40 is shown whole.
    if (text.size() > 40) {
        text = text.substr(0, 37) + L"...";
    }
    return value.kind() == fdo::Value::Kind::Text ? L"\"" + text + L"\"" : text;
}

} // namespace

std::shared_ptr<IPropertyMapping> DefaultPropertyMapping::Make()
{
    return std::make_shared<DefaultPropertyMapping>();
}

// Looks up columns and builds evaluators once, so that mapRow needs no search by name. The first
// rule that does not fit ends the call with false. The schema may be null; then no rule gets a
// unit factor.
bool DefaultPropertyMapping::beginRules(const std::vector<Rule>& rules, const kvo::SchemaInfo* schema,
                                        const std::wstring& targetClass, kvo::Unit modelUnit,
                                        const fdo::TableDef* sourceClass, const fdo::Row* target)
{
    m_rules.clear();
    if (!sourceClass || !target || !target->Def()) {
        KVO_LOG_ERROR(logsrc::DefaultPropertyMapping, L"No source class or target row to map.");
        return false;
    }
    // Metres in one model unit, the divisor for the factors below.
    const double modelMetres = kvo::UnitConverter::UnitToMeters(modelUnit, 1.0);
    for (const Rule& rule : rules) {
        Prepared p;
        p.column = target->Def()->IndexOf(rule.column);
        if (p.column < 0) {
            KVO_LOG_ERROR(logsrc::DefaultPropertyMapping,
                          L"The target class has no column '" + rule.column + L"'.");
            return false;
        }
        p.name = rule.column;
        p.type = (*target->Def())[p.column].Type();
        // The evaluator is tied to this source class, so the rows later given to mapRow must be of
        // the same class.
        p.eval = std::make_shared<fdo::ExprEval>(rule.expression, *sourceClass);
        if (!p.eval->IsValid() || !rule.expression.IsWellFormed()) {
            KVO_LOG_ERROR(logsrc::DefaultPropertyMapping,
                          L"The mapping of '" + rule.column + L"' does not fit the source class.");
            return false;
        }
        const bool lengthColumn = schema && schema->isUnitOfLength(targetClass, rule.column);
        if (lengthColumn && kvo::IsUnitOfLength(rule.unit) && modelMetres > 0.0) {
            // Converts from the rule's unit to the model's: with a rule in feet and a model in
            // metres the factor is 0.3048 / 1, and a value of 10 is stored as 3.048. Columns that
            // hold no length are never scaled.
            p.factor = kvo::UnitConverter::UnitToMeters(rule.unit, 1.0) / modelMetres;
        }
        m_rules.push_back(std::move(p));
    }
    return true;
}

// Stops at the first rule that fails. As values are written in place, the target may by then hold
// the results of earlier rules, so a row that returned false is incomplete.
bool DefaultPropertyMapping::mapRow(const fdo::Row* source, fdo::Row* target)
{
    if (!source || !target) {
        return false;
    }
    // The script's result is final: neither the column fit nor the unit factor below is applied to
    // it.
    if (m_script) {
        return m_script->map(*source, *target);
    }
    // Each value is computed in the target's column (its room is reused from row to row); a
    // column that the target lacks takes the value nowhere.
    for (const Prepared& p : m_rules) {
        fdo::Value* slot = target->Slot(p.column);
        fdo::Value& value = slot ? *slot : m_unused;
        if (!p.eval->Eval(*source, value)) {
            return false;
        }
        // The fit has to come before the scaling: a text "10" bound for a Double column is a
        // number only after it, and the factor is applied to numbers alone.
        if (!fitColumn(value, p.type)) {
            KVO_LOG_ERROR(logsrc::DefaultPropertyMapping,
                          L"The value " + shownValue(value) + L" does not fit the column '" + p.name +
                              L"', which holds " + kindOfColumn(p.type) + L".");
            return false;
        }
        // Skipping a factor of 1 also keeps an Int an Int, since scaling always writes a real.
        if (p.factor != 1.0 && value.IsNumber()) {
            value.SetReal(value.AsReal() * p.factor);
        }
        // fitColumn leaves values of other column types alone, so an empty text for a text column
        // arrives here unchanged and is stored as null.
        if (value.IsEmpty()) {
            value.SetNull();
        }
    }
    return true;
}

// A script may read any column, so no list can be given for it. Otherwise the evaluators name
// their columns, which requires that beginRules has already run.
bool DefaultPropertyMapping::sourceColumns(std::vector<int>& columns) const
{
    if (m_script) {
        return false;
    }
    for (const Prepared& p : m_rules) {
        p.eval->AddColumns(columns);
    }
    return true;
}

// Releases the evaluators and the script; neither argument is used. Without a new beginRules,
// mapRow would find no rules and return true with the target unchanged.
void DefaultPropertyMapping::endMapping(const fdo::TableDef*, fdo::Row*)
{
    m_rules.clear();
    m_script.reset();
}

} // namespace kvo::api
