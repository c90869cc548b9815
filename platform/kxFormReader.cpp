/*
 * Turns the text of a designed component tree into live objects, and keeps a process-wide table of
 * such texts by class name. Text passes through Lexer and Parser into a TFormObject tree, and only
 * a completely parsed tree reaches Applier, so a syntax error is reported before the root is
 * touched. Applier creates and fills the components, holds back references between them until the
 * whole tree exists, and then calls Loaded. Registered resources are parsed on first use and share
 * the result with later callers, under the one mutex that guards the table. Reading errors are
 * raised as EReadError with the line they belong to.
 */
#include "kxFormReader.h"

#include "kxCaseFold_p.h"
#include "kxClassRegistry.h"
#include "kxCollection.h"
#include "kxEvents.h"
#include "kxModule.h"
#include "kxStringList.h"
#include "kxTypInfo.h"
#include "kxTypInfo_p.h"

#include <QHash>
#include <QMutex>
#include <QPointer>

#include <cmath>
#include <limits>

namespace kx {

namespace {

// ParseObject and ParseValue call themselves and pass one count on, so objects, lists and
// collections share this limit. It bounds the call stack while parsing, and so also when ApplyBody
// walks the parsed tree.
constexpr int kMaxDepth = 200;  // deeper nesting is not designed contents but an attack or a bug

// ASCII hexadecimal digits only (the C library's isxdigit is undefined past 255).
bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Being marked noreturn lets callers leave out a return after it, as ReadBinary and ParseValue do
// at their ends.
[[noreturn]] void ReadError(int line, const QString &message)
{
    throw EReadError(QStringLiteral("Line %1: %2").arg(line).arg(message));
}

// ---- tokenizer --------------------------------------------------------------------------------

struct Token {
    // Integer and Float stay separate because an integer property refuses a Float, while a float
    // property takes both.
    enum Kind { End, Ident, Integer, Float, String, Symbol };
    Kind kind = End;
    QStringView word;      // Ident: a view into the text being read, copied only where kept
    QString text;          // String
    char16_t symbol = 0;   // Symbol
    std::int64_t integer = 0;
    double number = 0;
    // The line the token starts on, kept so that an error can still name it after the lexer has
    // moved on.
    int line = 1;

    /// The token as text: an identifier, a string's value or a symbol.
    QString Text() const
    {
        switch (kind) {
        case Ident: return word.toString();
        case Symbol: return QString(QChar(symbol));
        // Numbers have no text here and come back empty, which is why Describe handles them before
        // it calls this.
        default: return text;
        }
    }
};

// Splits the text into tokens with one token of lookahead. It keeps a reference to the text, and
// identifier tokens are views into it, so the text must outlive both the lexer and its tokens.
class Lexer {
public:
    explicit Lexer(const QString &text) : m_text(text) {}

    // Scans at most one token ahead and returns the same one until Next takes it. The reference
    // points at the single lookahead slot, so it must not be used once Next has been called.
    const Token &Peek()
    {
        if (!m_hasPeek) {
            m_peek = Scan();
            m_hasPeek = true;
        }
        return m_peek;
    }
    Token Next()
    {
        Peek();
        m_hasPeek = false;
        // The slot is a member, so without the move its string would be copied. The emptied slot
        // is not read again, because Peek fills it anew first.
        return std::move(m_peek);
    }
    int Line() const { return m_hasPeek ? m_peek.line : m_line; }

    // Raw hex digits up to "}" for binary values (the "{" was already read).
    QString ReadBinary(int line)
    {
        m_hasPeek = false;
        QString hex;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char('}'))
                return hex;
            // The line end is tested before the general white space, which would otherwise swallow
            // it without counting the line. White space between digits is dropped: "0A FF" yields
            // "0AFF".
            if (c == QLatin1Char('\n'))
                ++m_line;
            else if (c.isSpace())
                continue;
            else if (IsHexDigit(c))
                hex.append(c);
            else
                ReadError(m_line, QStringLiteral("Invalid binary value"));
        }
        // Reports the line of the opening brace, which is more use than the end of the text where
        // the search gave up.
        ReadError(line, QStringLiteral("Binary value is not closed"));
    }

private:
    void SkipSpace()
    {
        const char16_t *d = reinterpret_cast<const char16_t *>(m_text.constData());
        const qsizetype n = m_text.size();
        while (m_pos < n) {
            const char16_t c = d[m_pos];
            // The line feed also lies in the range tab to carriage return tested below, so it has
            // to be caught first for the line count to stay right.
            if (c == u'\n') {
                ++m_line;
                ++m_pos;
            } else if (c == u' ' || (c >= u'\t' && c <= u'\r') || (c >= 0x80 && QChar::isSpace(c))) {
                ++m_pos;
            } else {
                break;
            }
        }
    }

    // The dot counts as part of an identifier, so "Font.Size" is a single token that ApplyProperty
    // splits later. Scan does not let an identifier start with a digit or a dot.
    static bool IsIdentChar(char16_t c)
    {
        if (c < 0x80)
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                   c == u'.';
        return QChar::isLetterOrNumber(c);
    }

    // Chooses the token kind by its first character. At the end of the text the position stays
    // put, so further calls keep returning End.
    Token Scan()
    {
        SkipSpace();
        Token t;
        t.line = m_line;
        if (m_pos >= m_text.size())
            return t;
        const QChar c = m_text.at(m_pos);
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = m_pos;
            const char16_t *d = reinterpret_cast<const char16_t *>(m_text.constData());
            const qsizetype n = m_text.size();
            while (m_pos < n && IsIdentChar(d[m_pos]))
                ++m_pos;
            t.kind = Token::Ident;
            t.word = QStringView(m_text).mid(start, m_pos - start);
            return t;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('#'))
            return ScanString(t);
        // A sign starts a number only when a digit or "$" follows directly. Otherwise "+" becomes
        // a symbol, which ParseValue needs to join strings: 'a' + 'b'.
        if (c.isDigit() || c == QLatin1Char('$') ||
            ((c == QLatin1Char('-') || c == QLatin1Char('+')) && m_pos + 1 < m_text.size() &&
             (m_text.at(m_pos + 1).isDigit() || m_text.at(m_pos + 1) == QLatin1Char('$'))))
            return ScanNumber(t);
        ++m_pos;
        t.kind = Token::Symbol;
        t.symbol = c.unicode();
        return t;
    }

    // Joins adjacent quoted runs and character codes into one token: 'It''s'#33 gives "It's!". A
    // quoted run may not cross a line end, so the line count needs no care here.
    Token ScanString(Token t)
    {
        t.kind = Token::String;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char('\'')) {
                ++m_pos;
                for (;;) {
                    // The characters up to the next quote or line end go in as one run.
                    const qsizetype run = m_pos;
                    while (m_pos < m_text.size() && m_text.at(m_pos) != QLatin1Char('\'') &&
                           m_text.at(m_pos) != QLatin1Char('\n'))
                        ++m_pos;
                    t.text.append(QStringView(m_text).mid(run, m_pos - run));
                    if (m_pos >= m_text.size() || m_text.at(m_pos) == QLatin1Char('\n'))
                        ReadError(t.line, QStringLiteral("Unterminated string"));
                    const QChar d = m_text.at(m_pos++);
                    if (d == QLatin1Char('\'')) {
                        // Two quotes in a row stand for one quote inside the string; a single one
                        // closes the run, after which the outer loop looks for another run or
                        // code.
                        if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('\'')) {
                            t.text.append(QLatin1Char('\''));
                            ++m_pos;
                            continue;
                        }
                        break;
                    }
                    t.text.append(d);
                }
            } else if (c == QLatin1Char('#')) {
                ++m_pos;
                const bool hex = m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('$');
                if (hex)
                    ++m_pos;
                const qsizetype start = m_pos;
                // The limit of 128 keeps out the decimal digits of other scripts, which
                // QChar::isDigit would accept.
                while (m_pos < m_text.size() && m_text.at(m_pos).unicode() < 128 &&
                       (hex ? IsHexDigit(m_text.at(m_pos)) : m_text.at(m_pos).isDigit()))
                    ++m_pos;
                bool ok = false;
                const uint code = m_text.mid(start, m_pos - start).toUInt(&ok, hex ? 16 : 10);
                // A "#" without digits also ends here, since converting an empty text fails.
                if (!ok || code > 0x10FFFF)
                    ReadError(m_line, QStringLiteral("Invalid character code"));
                // Codes above $FFFF become a surrogate pair, so the text grows by two UTF-16
                // units. Such a character no longer passes the one-unit test for character
                // properties in ApplyValue.
                t.text.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1));
            } else {
                break;
            }
        }
        return t;
    }

    // Reads an optional sign, then either "$" with hexadecimal digits or a decimal number. Scan
    // has made sure that a digit or "$" follows a sign, so the character after it can be read
    // without a bounds check.
    Token ScanNumber(Token t)
    {
        const qsizetype start = m_pos;
        bool negative = false;
        if (m_text.at(m_pos) == QLatin1Char('-') || m_text.at(m_pos) == QLatin1Char('+')) {
            negative = m_text.at(m_pos) == QLatin1Char('-');
            ++m_pos;
        }
        if (m_text.at(m_pos) == QLatin1Char('$')) {
            const qsizetype digits = ++m_pos;
            while (m_pos < m_text.size() && IsHexDigit(m_text.at(m_pos)))
                ++m_pos;
            if (m_pos == digits)
                ReadError(t.line, QStringLiteral("Invalid number"));
            bool ok = false;  // false only when the value overflows 64 bits
            const qulonglong v = m_text.mid(digits, m_pos - digits).toULongLong(&ok, 16);
            // The digits spell a magnitude; with its sign it must fit a 64-bit integer, as a
            // decimal literal must (no two's-complement reading of $FFFFFFFFFFFFFFFF).
            constexpr qulonglong kMaxMagnitude = qulonglong(std::numeric_limits<std::int64_t>::max());
            // The negative range reaches one further than the positive: -$8000000000000000 is
            // accepted, $8000000000000000 is not.
            if (!ok || v > kMaxMagnitude + (negative ? 1 : 0))
                ReadError(t.line, QStringLiteral("Integer out of range"));
            t.kind = Token::Integer;
            // The smallest value is returned as a constant because its magnitude does not fit a
            // signed 64-bit integer, so it cannot be converted first and negated afterwards. Other
            // values can: -$10 becomes -16.
            t.integer = negative ? (v == kMaxMagnitude + 1 ? std::numeric_limits<std::int64_t>::min()
                                                           : -static_cast<std::int64_t>(v))
                                 : static_cast<std::int64_t>(v);
            return t;
        }
        bool isFloat = false;
        // Collects generously and leaves the judgement to the conversion below: "1.2.3" is taken
        // whole and then refused as one invalid number. A sign is accepted only right after the
        // exponent letter, as in 1.5e-3.
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c.isDigit()) {
                ++m_pos;
            } else if (c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('E')) {
                isFloat = true;
                ++m_pos;
                if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && m_pos < m_text.size() &&
                    (m_text.at(m_pos) == QLatin1Char('-') || m_text.at(m_pos) == QLatin1Char('+')))
                    ++m_pos;
            } else {
                break;
            }
        }
        const QString digits = m_text.mid(start, m_pos - start);
        bool ok = false;
        if (isFloat) {
            t.kind = Token::Float;
            t.number = digits.toDouble(&ok);
        } else {
            t.kind = Token::Integer;
            t.integer = digits.toLongLong(&ok);
        }
        // Besides malformed numbers, this catches decimal integers that do not fit 64 bits.
        if (!ok)
            ReadError(t.line, QStringLiteral("Invalid number '%1'").arg(digits));
        return t;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
    Token m_peek;
    bool m_hasPeek = false;
};

// ---- parser -----------------------------------------------------------------------------------

class Parser {
public:
    // A recursive descent parser that decides with a single token of lookahead. It builds plain
    // data and knows nothing of classes or properties, so a misspelled property name is found only
    // when the tree is applied.
    explicit Parser(const QString &text) : m_lex(text) {}

    // Exactly one object is allowed. Without the check for End, anything after its "end" would be
    // dropped unnoticed.
    TFormObject ParseRoot()
    {
        TFormObject root = ParseObject(0);
        const Token t = m_lex.Next();
        if (t.kind != Token::End)
            ReadError(t.line, QStringLiteral("Text after the final 'end'"));
        return root;
    }

private:
    static bool IsKeyword(const Token &t, QStringView word)
    {
        return t.kind == Token::Ident && SameFoldedName(t.word, word);
    }
    static bool IsSymbol(const Token &t, char c) { return t.kind == Token::Symbol && t.symbol == char16_t(c); }

    // Takes the next token and insists on its kind; `what` is the wording for the error message.
    Token Expect(Token::Kind kind, const QString &what)
    {
        Token t = m_lex.Next();
        if (t.kind != kind)
            ReadError(t.line, QStringLiteral("%1 expected but %2 found").arg(what, Describe(t)));
        return t;
    }
    void ExpectSymbol(char c)
    {
        const Token t = m_lex.Next();
        if (!IsSymbol(t, c))
            ReadError(t.line, QStringLiteral("'%1' expected but %2 found").arg(QLatin1Char(c)).arg(Describe(t)));
    }
    static QString Describe(const Token &t)
    {
        switch (t.kind) {
        case Token::End: return QStringLiteral("end of text");
        case Token::String: return QStringLiteral("string");
        case Token::Integer: case Token::Float: return QStringLiteral("number");
        default: return QStringLiteral("'%1'").arg(t.Text());
        }
    }

    // Parses from the opening keyword to the matching "end". The keywords "object" and "inline"
    // give the same result; only "inherited" is recorded, because ApplyChild then looks up an
    // existing component instead of creating one.
    TFormObject ParseObject(int depth)
    {
        if (depth > kMaxDepth)
            ReadError(m_lex.Line(), QStringLiteral("Objects nested too deeply"));
        const Token head = m_lex.Next();
        TFormObject obj;
        obj.line = head.line;
        if (IsKeyword(head, u"inherited"))
            obj.inherited = true;
        else if (!IsKeyword(head, u"object") && !IsKeyword(head, u"inline"))
            ReadError(head.line, QStringLiteral("'object' expected but %1 found").arg(Describe(head)));
        const Token first = Expect(Token::Ident, QStringLiteral("Object name"));
        // The first identifier is the object's name only if a colon follows: "object Ok: TButton"
        // has a name and a class, "object TButton" a class only.
        if (IsSymbol(m_lex.Peek(), ':')) {
            m_lex.Next();
            obj.name = first.Text();
            obj.className = Expect(Token::Ident, QStringLiteral("Class name")).Text();
        } else {
            obj.className = first.Text();
        }
        if (IsSymbol(m_lex.Peek(), '[')) {  // position index of inherited children: not needed
            m_lex.Next();
            Expect(Token::Integer, QStringLiteral("Index"));
            ExpectSymbol(']');
        }
        for (;;) {
            const Token &t = m_lex.Peek();
            if (t.kind == Token::End)
                ReadError(t.line, QStringLiteral("'end' expected but end of text found (object %1 opened at line %2)")
                                      .arg(obj.name.isEmpty() ? obj.className : obj.name)
                                      .arg(obj.line));
            // Keywords are tested before properties, so a property cannot be called "end",
            // "object", "inherited" or "inline". Properties and children may be mixed, but they
            // land in separate lists, and ApplyBody applies the properties first.
            if (IsKeyword(t, u"end")) {
                m_lex.Next();
                return obj;
            }
            if (IsKeyword(t, u"object") || IsKeyword(t, u"inherited") || IsKeyword(t, u"inline"))
                obj.children.append(ParseObject(depth + 1));
            else
                obj.properties.append(ParseProperty(depth));
        }
    }

    TFormProperty ParseProperty(int depth)
    {
        const Token name = Expect(Token::Ident, QStringLiteral("Property name"));
        ExpectSymbol('=');
        TFormProperty p;
        p.name = name.Text();
        p.line = name.line;
        p.value = ParseValue(depth + 1);
        return p;
    }

    // Parses one value, chosen by its first token. No property types are known here, so the kind
    // only records how the value was written; ApplyValue checks whether it fits.
    TFormValue ParseValue(int depth)
    {
        if (depth > kMaxDepth)
            ReadError(m_lex.Line(), QStringLiteral("Values nested too deeply"));
        Token t = m_lex.Next();
        TFormValue v;
        v.line = t.line;
        switch (t.kind) {
        case Token::Integer:
            v.kind = TFormValue::Integer;
            v.integer = t.integer;
            return v;
        case Token::Float:
            v.kind = TFormValue::Float;
            v.number = t.number;
            return v;
        case Token::String:
            v.kind = TFormValue::String;
            v.text = std::move(t.text);
            // Long strings may be split with "+", also across lines, and are stored as one text.
            // Each "+" must be followed by another string.
            while (IsSymbol(m_lex.Peek(), '+')) {
                m_lex.Next();
                v.text += Expect(Token::String, QStringLiteral("String")).text;
            }
            return v;
        case Token::Ident:
            v.kind = TFormValue::Ident;
            v.text = t.Text();
            return v;
        case Token::Symbol:
            break;
        case Token::End:
            ReadError(t.line, QStringLiteral("Value expected but end of text found"));
        }
        if (IsSymbol(t, '[')) {
            v.kind = TFormValue::Set;
            // The empty set needs its own test because the loop below demands a name first. For
            // the same reason a comma directly before "]" is an error.
            if (IsSymbol(m_lex.Peek(), ']')) {
                m_lex.Next();
                return v;
            }
            for (;;) {
                v.names.append(Expect(Token::Ident, QStringLiteral("Set element")).Text());
                const Token sep = m_lex.Next();
                if (IsSymbol(sep, ']'))
                    return v;
                if (!IsSymbol(sep, ','))
                    ReadError(sep.line, QStringLiteral("',' or ']' expected but %1 found").arg(Describe(sep)));
            }
        }
        if (IsSymbol(t, '(')) {
            v.kind = TFormValue::List;
            // List elements follow each other without separators, as in ('a' 'b'), and each may be
            // a value of any kind, including another list.
            while (!IsSymbol(m_lex.Peek(), ')')) {
                if (m_lex.Peek().kind == Token::End)
                    ReadError(v.line, QStringLiteral("List is not closed"));
                v.list.append(ParseValue(depth + 1));
            }
            m_lex.Next();
            return v;
        }
        if (IsSymbol(t, '<')) {
            v.kind = TFormValue::Collection;
            // Reads "item ... end" groups up to ">". Items hold properties only, no nested
            // objects; an optional index in brackets is read and ignored.
            for (;;) {
                const Token item = m_lex.Next();
                if (IsSymbol(item, '>'))
                    return v;
                if (!IsKeyword(item, u"item"))
                    ReadError(item.line, QStringLiteral("'item' or '>' expected but %1 found").arg(Describe(item)));
                TFormItem entry;
                entry.line = item.line;
                if (IsSymbol(m_lex.Peek(), '[')) {
                    m_lex.Next();
                    Expect(Token::Integer, QStringLiteral("Index"));
                    ExpectSymbol(']');
                }
                for (;;) {
                    const Token &next = m_lex.Peek();
                    if (next.kind == Token::End)
                        ReadError(entry.line, QStringLiteral("Collection item is not closed"));
                    if (IsKeyword(next, u"end")) {
                        m_lex.Next();
                        break;
                    }
                    // ParseProperty adds one to the depth for the value, so a collection inside an
                    // item still counts toward the nesting limit.
                    entry.properties.append(ParseProperty(depth));
                }
                v.items.append(entry);
            }
        }
        if (IsSymbol(t, '{')) {
            v.kind = TFormValue::Binary;
            // The digits are read straight from the text, so nothing may peek between "{" and this
            // call: a token scanned ahead would have consumed the first digits, and ReadBinary
            // discards it.
            v.text = m_lex.ReadBinary(t.line);
            return v;
        }
        ReadError(t.line, QStringLiteral("Value expected but %1 found").arg(Describe(t)));
    }

    Lexer m_lex;
};

// ---- applying ---------------------------------------------------------------------------------

class Applier {
public:
    // Applies one parsed tree to one root. The lists of loaded components and open references
    // belong to that run, so ReadFormInto makes a new object each time.
    explicit Applier(TComponent *root) : m_root(root) {}

    // Runs in three stages: fill the whole tree, resolve the references, call Loaded. References
    // come second so that a property may name a component written further down, and Loaded comes
    // last so that it finds the properties and references in place.
    void ApplyRoot(const TFormObject &form)
    {
        m_root->BeginLoading();
        // A name the root already has is kept; the designed one is only used for a root without a
        // name, and is made unique among its siblings.
        if (!form.name.isEmpty() && m_root->Name().isEmpty())
            Guard(form.line, form.name, [&] { m_root->SetName(UniqueName(form.name)); });
        m_loaded.append(m_root);
        ApplyBody(m_root, form);
        for (const Fixup &f : m_fixups) {
            // A collection assigned again later freed the items of its former value.
            if (!f.target)
                continue;
            TComponent *ref = FindReference(f.ref);
            if (!ref)
                ReadError(f.line, QStringLiteral("Unknown component reference '%1'").arg(f.ref));
            Guard(f.line, f.prop->Name, [&] { SetObjectProp(f.target, *f.prop, ref); });
        }
        // Components were added before their own children, so a parent's Loaded runs before those
        // of the children created inside it.
        for (TComponent *c : m_loaded)
            c->Loaded();
    }

private:
    // A reference that waits for the end of the tree. The target is guarded because it may be
    // deleted in the meantime; the property description is a plain pointer and must stay valid
    // until ApplyRoot has used it.
    struct Fixup {
        QPointer<QObject> target;
        const TPropInfo *prop;
        QString ref;
        int line;
    };

    template <typename F>
    void Guard(int line, const QString &what, F &&f)
    {
        try {
            f();
        } catch (const EReadError &) {
            // An EReadError already carries the line of the innermost cause, so it passes
            // unchanged. Wrapping it again would replace that line with the one of the enclosing
            // property, for example that of a whole collection.
            throw;
        } catch (const std::exception &e) {
            ReadError(line, QStringLiteral("Error reading %1: %2").arg(what, ExceptionMessage(e)));
        }
    }

    // The name itself, or name_N with the first N no sibling uses (one pass over the siblings).
    QString UniqueName(const QString &name) const
    {
        TComponent *owner = m_root->Owner();
        if (!owner || !owner->FindComponent(name))
            return name;
        const QString prefix = name + QLatin1Char('_');
        // With N siblings at most N numbers can be taken, so one of 1 to N+1 is free and the
        // search below always ends inside the array. Larger numbers can be ignored: with three
        // siblings Form, Form_1 and Form_3, slots 1 and 3 are marked and the result is Form_2.
        std::vector<bool> used(size_t(owner->ComponentCount()) + 2, false);
        for (int i = 0; i < owner->ComponentCount(); ++i) {
            const QString sibling = owner->Components(i)->Name();
            if (!StartsText(prefix, sibling))
                continue;
            bool ok = false;
            const int n = QStringView(sibling).mid(prefix.size()).toInt(&ok);
            // The test for a positive number comes before the cast, because a negative one would
            // turn into a huge index.
            if (ok && n > 0 && size_t(n) < used.size())
                used[size_t(n)] = true;
        }
        int n = 1;
        while (used[size_t(n)])
            ++n;
        return prefix + QString::number(n);
    }

    // The root is compared separately because it is not among the components it owns.
    TComponent *FindReference(const QString &name) const
    {
        if (AnsiSameText(name, m_root->Name()))
            return m_root;
        return m_root->FindComponent(name);
    }

    // Properties go first, so an object is configured before its children are created and placed
    // in it.
    void ApplyBody(TComponent *obj, const TFormObject &form)
    {
        for (const TFormProperty &p : form.properties)
            ApplyProperty(obj, p.name, p.value, p.line);
        for (const TFormObject &child : form.children)
            ApplyChild(child, obj);
    }

    // A new nested object is owned by the root and placed inside the object it is written in.
    void ApplyChild(const TFormObject &form, TComponent *parent)
    {
        TComponent *child = nullptr;
        // An inherited object must already exist in the root, for instance from an earlier form
        // applied to it. It is only modified: class, name and parent stay as they are.
        if (form.inherited) {
            child = m_root->FindComponent(form.name);
            if (!child)
                ReadError(form.line, QStringLiteral("Ancestor for '%1' not found").arg(form.name));
        } else {
            // Ownership is flat even when objects are nested. This is what lets FindReference and
            // the lookup above find a component at any depth by its plain name.
            Guard(form.line, form.className, [&] { child = CreateComponent(form.className, m_root); });
            if (!form.name.isEmpty())
                Guard(form.line, form.name, [&] { child->SetName(form.name); });
            Guard(form.line, form.name, [&] { child->SetParentComponent(parent); });
        }
        child->BeginLoading();
        m_loaded.append(child);
        ApplyBody(child, form);
    }

    // Follows a dotted path to the object that holds the last part, then tries three meanings in
    // order: the lines of a string list, a property, an event. For "Font.Size" it fetches the
    // object in Font and sets Size on it.
    void ApplyProperty(QObject *obj, const QString &path, const TFormValue &value, int line)
    {
        const QStringList parts = path.contains(QLatin1Char('.')) ? path.split(QLatin1Char('.')) : QStringList{path};
        QObject *target = obj;
        for (int i = 0; i + 1 < parts.size(); ++i) {
            const TPropInfo *prop = GetPropInfo(target->metaObject(), parts.at(i));
            QObject *next = prop && prop->Kind == tkClass ? GetObjectProp(target, *prop) : nullptr;
            if (!next)
                ReadError(line, QStringLiteral("Property %1 does not exist in %2").arg(path, ClassNameOf(obj)));
            target = next;
        }
        const QString name = parts.last();
        // "Strings" is handled by name for string lists, as in Items.Strings = ('a' 'b'), before
        // the property lookup gets a chance.
        if (auto *strings = qobject_cast<TStringList *>(target);
            strings && name.compare(QLatin1String("Strings"), Qt::CaseInsensitive) == 0) {
            if (value.kind != TFormValue::List)
                ReadError(line, QStringLiteral("List of strings expected for %1").arg(path));
            // All lines are checked and collected before the list is cleared, so a wrong element
            // leaves the old lines in place.
            QStringList lines;
            for (const TFormValue &v : value.list) {
                if (v.kind != TFormValue::String)
                    ReadError(v.line, QStringLiteral("String expected in %1").arg(path));
                lines.append(v.text);
            }
            strings->Clear();
            for (const QString &l : lines)
                strings->Add(l);
            return;
        }
        if (const TPropInfo *prop = GetPropInfo(target->metaObject(), name)) {
            ApplyValue(target, *prop, value, line);
            return;
        }
        if (FindEvent(target->metaObject(), name)) {
            if (value.kind != TFormValue::Ident)
                ReadError(line, QStringLiteral("Method name expected for %1").arg(path));
            // A nil handler leaves the event as it is; nothing is bound or unbound.
            if (value.text.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0)
                return;
            // The handler is looked for with the root, not with the object that has the event, so
            // nested controls name methods of the root.
            Guard(line, path, [&] { BindEvent(target, name, m_root, value.text); });
            return;
        }
        ReadError(line, QStringLiteral("Property %1 does not exist in %2").arg(name, ClassNameOf(target)));
    }

    // Uses the line of the value itself, which can lie below the line of the property's name.
    [[noreturn]] void Mismatch(const TPropInfo &prop, const TFormValue &value) const
    {
        ReadError(value.line, QStringLiteral("Invalid value for property %1").arg(prop.Name));
    }

    static bool IsIdent(const TFormValue &v, const char *word)
    {
        return v.kind == TFormValue::Ident && v.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // Checks the written kind against the property's type and calls the matching setter. It runs
    // inside Guard, so an error thrown by a setter gains the line and the property name.
    void ApplyValue(QObject *target, const TPropInfo &prop, const TFormValue &value, int line)
    {
        Guard(line, prop.Name, [&] {
            switch (prop.Kind) {
            case tkClass:
                ApplyObjectValue(target, prop, value, line);
                break;
            case tkEnumeration:
                if (value.kind == TFormValue::Ident)
                    SetPropValueOf(target, prop, Variant(value.text));
                else if (value.kind == TFormValue::Integer)
                    SetOrdProp(target, prop, value.integer);
                else
                    Mismatch(prop, value);
                break;
            case tkSet:
                if (value.kind != TFormValue::Set)
                    Mismatch(prop, value);
                // The names are handed on as one text, so [akLeft, akTop] arrives as
                // "akLeft,akTop" and an empty set as an empty text.
                SetSetProp(target, prop, value.names.join(QLatin1Char(',')));
                break;
            case tkInteger: case tkInt64:
                if (value.kind != TFormValue::Integer)
                    Mismatch(prop, value);
                SetOrdProp(target, prop, value.integer);
                break;
            case tkChar: case tkWChar:
                if (value.kind == TFormValue::Integer)
                    SetOrdProp(target, prop, value.integer);
                else if (value.kind == TFormValue::String && value.text.size() == 1)
                    SetOrdProp(target, prop, value.text.at(0).unicode());
                else
                    Mismatch(prop, value);
                break;
            case tkFloat:
                if (value.kind == TFormValue::Float)
                    SetFloatProp(target, prop, value.number);
                else if (value.kind == TFormValue::Integer)
                    SetFloatProp(target, prop, double(value.integer));
                else
                    Mismatch(prop, value);
                break;
            case tkString: case tkLString: case tkWString: case tkUString:
                if (value.kind != TFormValue::String)
                    Mismatch(prop, value);
                SetStrProp(target, prop, value.text);
                break;
            case tkVariant:
                SetVariantProp(target, prop, VariantOf(prop, value));
                break;
            default:
                // Binary values are accepted only for properties of type QByteArray; the lexer has
                // already removed the white space, so {0A FF} becomes two bytes.
                if (value.kind == TFormValue::Binary && prop.Prop.metaType().id() == QMetaType::QByteArray) {
                    WriteBytes(target, prop, QByteArray::fromHex(value.text.toLatin1()));
                    break;
                }
                ReadError(line, QStringLiteral("Property %1 cannot be read from designed contents").arg(prop.Name));
            }
        });
    }

    static void WriteBytes(QObject *target, const TPropInfo &prop, const QByteArray &bytes)
    {
        if (!prop.IsWritable() || !prop.Prop.write(target, QVariant(bytes)))
            throw EPropertyError(QStringLiteral("Property %1 is read-only").arg(prop.Name));
    }

    // A variant has no type of its own to check against, so the written form decides the type
    // stored.
    Variant VariantOf(const TPropInfo &prop, const TFormValue &value) const
    {
        switch (value.kind) {
        case TFormValue::Integer:
            // Integers take the 32-bit type when they fit: 5 is stored as 32 bits, 3000000000 as
            // 64.
            if (value.integer >= std::numeric_limits<std::int32_t>::min() &&
                value.integer <= std::numeric_limits<std::int32_t>::max())
                return Variant(std::int32_t(value.integer));
            return Variant(value.integer);
        case TFormValue::Float: return Variant(value.number);
        case TFormValue::String: return Variant(value.text);
        case TFormValue::Ident:
            if (IsIdent(value, "True")) return Variant(true);
            if (IsIdent(value, "False")) return Variant(false);
            if (IsIdent(value, "Null")) return Variant::Null();
            if (IsIdent(value, "nil") || IsIdent(value, "Unassigned")) return Variant();
            break;
        default:
            break;
        }
        // Any other identifier, and sets, lists, collections and binary values, have no variant
        // form here.
        Mismatch(prop, value);
    }

    // An object property accepts a collection, nil or the name of a component. The first two take
    // effect at once, a name only after the whole tree has been read.
    void ApplyObjectValue(QObject *target, const TPropInfo &prop, const TFormValue &value, int line)
    {
        if (value.kind == TFormValue::Collection) {
            auto *collection = qobject_cast<TCollection *>(GetObjectProp(target, prop));
            if (!collection)
                ReadError(line, QStringLiteral("Property %1 is not a collection").arg(prop.Name));
            collection->BeginUpdate();
            try {
                // The written items replace the existing ones rather than adding to them. This
                // frees the old items, which is why a waiting reference guards its target.
                collection->Clear();
                for (const TFormItem &item : value.items) {
                    TCollectionItem *newItem = collection->Add();
                    for (const TFormProperty &p : item.properties)
                        ApplyProperty(newItem, p.name, p.value, p.line);
                }
            } catch (...) {
                // EndUpdate must match BeginUpdate also when an item fails, or the collection
                // would stay in its updating state.
                collection->EndUpdate();
                throw;
            }
            collection->EndUpdate();
            return;
        }
        if (value.kind == TFormValue::Ident) {
            if (IsIdent(value, "nil")) {
                SetObjectProp(target, prop, nullptr);
                return;
            }
            // The component may not have been created yet, so only its name is kept; ApplyRoot
            // resolves it and reports an unknown one with this line.
            m_fixups.append({target, &prop, value.text, line});
            return;
        }
        Mismatch(prop, value);
    }

    TComponent *m_root;
    QList<TComponent *> m_loaded;
    QList<Fixup> m_fixups;
};

// ---- resources --------------------------------------------------------------------------------

struct Resource {
    // The spelling as registered. The table's key is case-folded, so this is what lets
    // unregistering tell apart names that differ only in case.
    QString className;
    // Not copied: the bytes must stay valid until the resource is unregistered.
    const char *data;
    std::size_t size;
    TModuleHandle module;                       // 0: no module of its own
    // Shared, so a caller can go on using the tree after the resource has been unregistered.
    std::shared_ptr<const TFormObject> parsed;  // filled on first use
};

// Resources by case-folded class name, each name's in the order they were registered: lookups
// take the latest. Every module registers its classes' resources when it is loaded, and each
// plugin looks its own up when it is created.
struct ResourceTable {
    // Guards the map and also the `parsed` member of its entries, which lookups fill in.
    QMutex lock;
    QHash<QString, QList<Resource>> byName;
};

ResourceTable &Resources()
{
    // Created on first use, so registrars that run during static initialisation find it ready. As
    // its construction finishes before that of the first static registrar, it is also destroyed
    // after it.
    static ResourceTable table;
    return table;
}

} // namespace

// Returns the first property of that name, ignoring case, or null. The pointer leads into this
// object's list and is valid only while the list is unchanged. Note that applying a form sets
// repeated properties in order, so there the last one wins.
const TFormProperty *TFormObject::Property(const QString &propName) const
{
    for (const TFormProperty &p : properties)
        if (p.name.compare(propName, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TFormObject ParseForm(const QString &text)
{
    return Parser(text).ParseRoot();
}

// Works on the live root without an undo: what was set before an error stays set.
void ReadFormInto(TComponent *root, const TFormObject &form)
{
    Applier(root).ApplyRoot(form);
}

void RegisterFormResource(const QString &className, const char *data, std::size_t size, const void *moduleAddress)
{
    // The module is worked out before the lock is taken. Without an address the resource belongs
    // to no module and serves as the fallback for classes of any module.
    const TModuleHandle module = moduleAddress ? ModuleOfAddress(moduleAddress) : 0;
    const QString key = FoldedKey(className);
    ResourceTable &t = Resources();
    QMutexLocker guard(&t.lock);
    t.byName[key].append({className, data, size, module, nullptr});
}

void UnRegisterFormResource(const QString &className, const char *data)
{
    const FoldedLookup key(className);
    ResourceTable &t = Resources();
    QMutexLocker guard(&t.lock);
    const auto it = t.byName.find(key.Key());
    if (it == t.byName.end())
        return;
    // Both the data address and the exact name must match, so the same class registered by another
    // module keeps its entry.
    it->removeIf([&](const Resource &r) { return r.data == data && r.className == className; });
    // Empty lists are dropped, so a class without resources looks the same as one never
    // registered.
    if (it->isEmpty())
        t.byName.erase(it);
}

QString FindFormResource(const QString &className)
{
    ResourceTable &t = Resources();
    QMutexLocker guard(&t.lock);
    const FoldedLookup key(className);
    const auto it = t.byName.constFind(key.Key());
    if (it == t.byName.constEnd() || it->isEmpty())
        return QString();
    // Takes the latest registration and converts it to a new string, which does not depend on the
    // registered bytes. A class without a resource gives a null string.
    return QString::fromUtf8(it->constLast().data, qsizetype(it->constLast().size));
}

namespace {

// The caller must hold the table's lock, since this writes to the entry; a second thread then
// waits and receives the same tree. If parsing throws, nothing is stored and the next lookup tries
// again.
std::shared_ptr<const TFormObject> Parsed(Resource &r)
{
    if (!r.parsed)
        r.parsed = std::make_shared<const TFormObject>(ParseForm(QString::fromUtf8(r.data, qsizetype(r.size))));
    return r.parsed;
}

} // namespace

std::shared_ptr<const TFormObject> FindParsedFormResource(const QString &className)
{
    ResourceTable &t = Resources();
    QMutexLocker guard(&t.lock);
    const FoldedLookup key(className);
    const auto it = t.byName.find(key.Key());
    if (it == t.byName.end() || it->isEmpty())
        return nullptr;
    return Parsed(it->last());
}

// Returns the tree for a text the caller already has. If the same bytes are registered for the
// class, the shared tree is used; otherwise the text is parsed after the lock is released, and the
// result is not kept.
std::shared_ptr<const TFormObject> ParsedFormText(const QString &className, QByteArrayView text)
{
    {
        ResourceTable &t = Resources();
        QMutexLocker guard(&t.lock);
        const FoldedLookup key(className);
        const auto it = t.byName.find(key.Key());
        if (it != t.byName.end())
            for (Resource &r : *it)
                if (QByteArrayView(r.data, qsizetype(r.size)) == text)
                    return Parsed(r);
    }
    return std::make_shared<const TFormObject>(ParseForm(QString::fromUtf8(text)));
}

// Finds the resource that belongs to the module defining the class, so two plugins with classes of
// the same name each get their own.
std::shared_ptr<const TFormObject> FindParsedFormResource(const QMetaObject *cls)
{
    const QString className = ClassNameOf(cls);
    const TModuleHandle module = ModuleOfAddress(cls);
    ResourceTable &t = Resources();
    QMutexLocker guard(&t.lock);
    const FoldedLookup key(className);
    const auto it = t.byName.find(key.Key());
    if (it == t.byName.end())
        return nullptr;
    Resource *unowned = nullptr;
    // Goes from the newest entry to the oldest. With entries from module A, from no module and
    // from module B, a class in A gets the first, and a class in a third module gets the second.
    // An entry of a different module is never returned.
    for (qsizetype i = it->size() - 1; i >= 0; --i) {
        Resource &r = (*it)[i];
        if (r.module && r.module == module)
            return Parsed(r);
        if (!r.module && !unowned)
            unowned = &r;
    }
    return unowned ? Parsed(*unowned) : nullptr;
}

TFormResourceRegistrar::TFormResourceRegistrar(const char *className, const char *data, std::size_t size)
    : m_className(className), m_data(data)
{
    // Passes its own address to identify the module, which works for an object with static
    // storage, as that lies inside the module's image. One on the heap or the stack would not be
    // attributed to the module.
    RegisterFormResource(QString::fromLatin1(className), data, size, this);
}

TFormResourceRegistrar::~TFormResourceRegistrar()
{
    // Removes the entry when the registrar goes away, as at the unloading of a plugin, so the
    // table does not keep a pointer to bytes that are no longer mapped.
    UnRegisterFormResource(QString::fromLatin1(m_className), m_data);
}

} // namespace kx
