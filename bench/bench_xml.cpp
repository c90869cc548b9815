// Saving and loading 10,000 components of 10 published properties each with TXMLSerializer,
// against pugixml building and parsing the same document directly (the baseline reads and writes
// the values through the objects' own accessors, formatting numbers itself). Both write the
// document as text in memory; the allocator is the C library's (glibc malloc) for both.

#include "XMLSerializer.h"

#include <QBuffer>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <string>

namespace kxbench {

// Saves and loads the same 10,000 records through TXMLSerializer and through hand-written pugixml
// code. Records builds the tree: filled, it is the source that both savers read; unfilled, it is
// the target that a loader fills. Each load case first makes its document with the saver of its
// own side, outside the timing, and then loads it repeatedly into one target. TRecord supplies the
// ten properties, which the serializer reaches by their published declarations and the baseline by
// direct calls.
class TRecord : public kx::TComponent {
    Q_OBJECT
public:
    // The order is relied on elsewhere: PugiSave uses the value as an index into its names, and
    // PugiLoad turns the names back into 0, 1 and 2.
    enum Kind { kNone, kSmall, kLarge };
    Q_ENUM(Kind)

private:
    // PugiSave writes the properties in this order, so a property added or moved here needs the
    // same change there and in PugiLoad.
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(double Scale READ Scale WRITE SetScale)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(Kind Mode READ Mode WRITE SetMode)
    Q_PROPERTY(qint64 Stamp READ Stamp WRITE SetStamp)

public:
    using TComponent::TComponent;
    int Count() const { return m_count; }
    void SetCount(int v) { m_count = v; }
    int Left() const { return m_left; }
    void SetLeft(int v) { m_left = v; }
    int Top() const { return m_top; }
    void SetTop(int v) { m_top = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    QString Hint() const { return m_hint; }
    void SetHint(const QString &v) { m_hint = v; }
    double Ratio() const { return m_ratio; }
    void SetRatio(double v) { m_ratio = v; }
    double Scale() const { return m_scale; }
    void SetScale(double v) { m_scale = v; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    Kind Mode() const { return m_mode; }
    void SetMode(Kind v) { m_mode = v; }
    qint64 Stamp() const { return m_stamp; }
    void SetStamp(qint64 v) { m_stamp = v; }

private:
    int m_count = 0, m_left = 0, m_top = 0;
    QString m_caption, m_hint;
    double m_ratio = 0, m_scale = 0;
    bool m_enabled = false;
    Kind m_mode = kNone;
    // Starts at 0 in an unfilled target, which is what lets the load cases tell from the last
    // record's stamp that values arrived.
    qint64 m_stamp = 0;
};

} // namespace kxbench

using kxbench::TRecord;

namespace {

constexpr int kRecords = 10000;

// Both kinds have the same names and the same order, with records[i] named Record followed by i.
// That gives a loader an existing object for every entry, so creating objects is not part of the
// load times.
struct Records {
    kx::TComponent root;
    QList<TRecord *> records;
    explicit Records(bool fill)
    {
        root.SetName(QStringLiteral("Root"));
        for (int i = 0; i < kRecords; ++i) {
            auto *r = new TRecord(&root);
            r->SetName(QStringLiteral("Record%1").arg(i));
            if (fill) {
                r->SetCount(i);
                r->SetLeft(i * 3);
                r->SetTop(-i);
                // The umlauts make the text conversion do real work: each is two bytes in UTF-8
                // but one in the Latin-1 document that PugiSave writes.
                r->SetCaption(QStringLiteral("Caption %1 äöü").arg(i));
                r->SetHint(QStringLiteral("Hint for record number %1").arg(i));
                // Most of these quotients need a long decimal form, while the scale below is
                // always short, such as 4.5 for record 3.
                r->SetRatio(i / 7.0);
                r->SetScale(1.5 + i);
                r->SetEnabled(i % 2 == 0);
                r->SetMode(TRecord::Kind(i % 3));
                // Goes beyond 32 bits for the later records: the last one, 9999, has
                // 9,999,029,997.
                r->SetStamp(qint64(i) * 1000003);
            }
            records.append(r);
        }
    }
};

const Records &Source()
{
    // Built once and shared by all four cases; the first call comes before the timing loop.
    static const Records source(true);
    return source;
}

// ---- the serializer ----------------------------------------------------------------------------

[[gnu::noinline]] QByteArray SerializerSave(const Records &r)
{
    kx::TXMLSerializer s;
    s.SetStorageOptions({});  // declaration order, as the baseline writes them
    // The cast only satisfies the parameter type. Source() is a const object that other cases read
    // too, so saving must not change the tree.
    s.SaveComponent(const_cast<kx::TComponent *>(&r.root));
    // Both sides write into memory reserved beforehand.
    QByteArray text;
    // 8 MiB, the same amount PugiSave reserves, so that growing the output does not weigh on one
    // side only.
    text.reserve(8 << 20);
    QBuffer buffer(&text);
    buffer.open(QIODevice::WriteOnly);
    s.SaveToStream(buffer);
    return text;
}

void BM_SerializerSave(benchmark::State &state)
{
    const Records &r = Source();
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = SerializerSave(r).size();
    // Reported on both sides, so that the document sizes can be compared along with the times.
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SerializerSave)->Unit(benchmark::kMillisecond);

// Takes the document by non-const reference because QBuffer needs a pointer to a modifiable array,
// although it is opened for reading only.
[[gnu::noinline]] void SerializerLoad(QByteArray &document, Records &target)
{
    kx::TXMLSerializer s;
    s.XMLSettings()->SetMaxDocumentSize(0);
    s.SetStorageOptions({});
    QBuffer buffer(&document);
    buffer.open(QIODevice::ReadOnly);
    // Has to come before LoadComponent, which takes its values from the document read here.
    s.LoadFromStream(buffer);
    s.LoadComponent(&target.root);
}

void BM_SerializerLoad(benchmark::State &state)
{
    QByteArray document = SerializerSave(Source());
    Records target(false);
    for (auto _ : state)
        SerializerLoad(document, target);
    // Checked once, after the loop, on the last record: a load that stopped early would leave its
    // stamp at 0.
    if (target.records.last()->Stamp() != Source().records.last()->Stamp())
        state.SkipWithError("values not loaded");
}
BENCHMARK(BM_SerializerLoad)->Unit(benchmark::kMillisecond);

// ---- the baseline: pugixml directly ---------------------------------------------------------------

std::string Number(double v)
{
    // Large enough for any double, as the shortest form that reads back exactly takes at most 24
    // characters. For 1/7 it is 0.14285714285714285.
    char buffer[32];
    // to_chars writes no terminating zero, so the string is built from the start of the buffer and
    // the returned end pointer.
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// Adds one element such as <property name="Count" type="Integer">5</property>. pugixml copies the
// strings, so callers may pass pointers into temporaries.
void AddProperty(pugi::xml_node props, const char *name, const char *type, const char *text)
{
    pugi::xml_node p = props.append_child("property");
    p.append_attribute("name") = name;
    p.append_attribute("type") = type;
    p.text().set(text);
}

[[gnu::noinline]] std::string PugiSave(const Records &r)
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    // Must agree with the encoding given to save below, as the parser goes by this declaration
    // when it reads the document back.
    decl.append_attribute("encoding") = "ISO-8859-1";
    pugi::xml_node root = doc.append_child("classes").append_child("class");
    root.append_attribute("classname") = "TComponent";
    root.append_attribute("name") = "Root";
    root.append_child("properties");
    pugi::xml_node components = root.append_child("components");
    static const char *const modes[] = {"kNone", "kSmall", "kLarge"};
    for (const TRecord *rec : r.records) {
        pugi::xml_node cls = components.append_child("class");
        cls.append_attribute("classname") = "TRecord";
        cls.append_attribute("name") = rec->Name().toUtf8().constData();
        pugi::xml_node props = cls.append_child("properties");
        AddProperty(props, "Count", "Integer", std::to_string(rec->Count()).c_str());
        AddProperty(props, "Left", "Integer", std::to_string(rec->Left()).c_str());
        AddProperty(props, "Top", "Integer", std::to_string(rec->Top()).c_str());
        AddProperty(props, "Caption", "UString", rec->Caption().toUtf8().constData());
        AddProperty(props, "Hint", "UString", rec->Hint().toUtf8().constData());
        AddProperty(props, "Ratio", "Double", Number(rec->Ratio()).c_str());
        AddProperty(props, "Scale", "Double", Number(rec->Scale()).c_str());
        AddProperty(props, "Enabled", "Enumeration", rec->Enabled() ? "True" : "False");
        AddProperty(props, "Mode", "Enumeration", modes[rec->Mode()]);
        AddProperty(props, "Stamp", "Int64", std::to_string(rec->Stamp()).c_str());
    }
    // pugixml hands over the output in pieces, so each call appends to what is there.
    struct Writer : pugi::xml_writer {
        std::string text;
        void write(const void *data, size_t size) override { text.append(static_cast<const char *>(data), size); }
    } writer;
    writer.text.reserve(8 << 20);
    // Raw format leaves out indentation and line breaks.
    doc.save(writer, "", pugi::format_raw, pugi::encoding_latin1);
    // The text is a member of a local object, not a local itself, so without the move it would be
    // copied.
    return std::move(writer.text);
}

void BM_PugixmlBuild(benchmark::State &state)
{
    const Records &r = Source();
    size_t bytes = 0;
    for (auto _ : state)
        bytes = PugiSave(r).size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PugixmlBuild)->Unit(benchmark::kMillisecond);

template <typename T>
T ParseNumber(const char *text)
{
    // Stays 0 if the text does not start with a number.
    T v{};
    std::from_chars(text, text + std::strlen(text), v);
    return v;
}

// The inner block ends the life of the parsed document within the function, so freeing its nodes
// is part of the measured load.
[[gnu::noinline]] void PugiLoad(const std::string &document, Records &target)
{
    {
        pugi::xml_document doc;
        // Copies the input, so the same string can be parsed again in the next round. Text is held
        // as UTF-8 after parsing, whatever the document's encoding, hence the fromUtf8 calls
        // below.
        doc.load_buffer(document.data(), document.size(), pugi::parse_default | pugi::parse_declaration);
        pugi::xml_node components = doc.child("classes").child("class").child("components");
        int i = 0;
        for (pugi::xml_node cls : components.children("class")) {
            // Matches records by position, not by name, so the document may not hold more classes
            // than the target has records.
            TRecord *rec = target.records[i++];
            for (pugi::xml_node p : cls.child("properties").children("property")) {
                const char *name = p.attribute("name").value();
                const char *text = p.text().get();
                // strcmp gives 0 on a match, hence the negations. The chain follows the order of
                // writing, so Count is found at the first test and Stamp at the tenth. Mode is
                // told by its second letter alone: kSmall has S and gives 1.
                if (!std::strcmp(name, "Count"))
                    rec->SetCount(ParseNumber<int>(text));
                else if (!std::strcmp(name, "Left"))
                    rec->SetLeft(ParseNumber<int>(text));
                else if (!std::strcmp(name, "Top"))
                    rec->SetTop(ParseNumber<int>(text));
                else if (!std::strcmp(name, "Caption"))
                    rec->SetCaption(QString::fromUtf8(text));
                else if (!std::strcmp(name, "Hint"))
                    rec->SetHint(QString::fromUtf8(text));
                else if (!std::strcmp(name, "Ratio"))
                    rec->SetRatio(ParseNumber<double>(text));
                else if (!std::strcmp(name, "Scale"))
                    rec->SetScale(ParseNumber<double>(text));
                else if (!std::strcmp(name, "Enabled"))
                    rec->SetEnabled(!std::strcmp(text, "True"));
                else if (!std::strcmp(name, "Mode"))
                    rec->SetMode(TRecord::Kind(text[1] == 'N' ? 0 : text[1] == 'S' ? 1 : 2));
                else if (!std::strcmp(name, "Stamp"))
                    rec->SetStamp(ParseNumber<qint64>(text));
            }
        }
    }
}

void BM_PugixmlParse(benchmark::State &state)
{
    const std::string document = PugiSave(Source());
    Records target(false);
    for (auto _ : state)
        PugiLoad(document, target);
    // The same check as in BM_SerializerLoad, so both load cases are held to the same result.
    if (target.records.last()->Stamp() != Source().records.last()->Stamp())
        state.SkipWithError("values not loaded");
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);

} // namespace

#include "bench_xml.moc"
