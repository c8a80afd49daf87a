/*
 * Turns layout text into a tree of sites and zones and turns that tree back into text. Parse runs
 * a small pull reader over its own copy of the text and records, next to each attribute value,
 * where that value stood. Callers then find panels and change attributes in place. Text patches
 * the changed values into the stored copy, so untouched spacing, comments and quoting stay as they
 * were. It writes the whole document anew when an attribute was inserted or the model was built by
 * FromSites.
 */
#include "console_window/DockLayoutModel.h"

#include <algorithm>

namespace {

// Panel ids in the text carry this prefix before the component name; GP_DockPanelId adds it and
// GP_DockComponentName strips it.
const QString kFormPrefix = QStringLiteral("ConsoleForm.");

// The order the layouts write zone attributes in; unknown ones follow.
const char* const kZoneAttributeOrder[] = {"kind",         "autohide", "id",    "visible", "hiddenwidth",
                                           "hiddenheight", "size",     "dsize", "isspace"};

// Rank of a zone attribute for ordered insertion. A name not in the table ranks 9, behind all the
// known ones, so Store appends it at the end.
int OrderOf(const QString& name) {
    for (int i = 0; i < int(std::size(kZoneAttributeOrder)); ++i)
        if (name == QLatin1String(kZoneAttributeOrder[i])) return i;
    return int(std::size(kZoneAttributeOrder));
}

// The ampersand must come last: "&amp;lt;" stands for the literal text "&lt;", and decoding
// "&amp;" first would let the next step turn it into "<".
QString Unescape(QStringView value) {
    QString out = value.toString();
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

// The ampersand must come first here, or the "&" of a freshly written "&lt;" would itself be
// escaped to "&amp;lt;".
QString Escape(const QString& value) {
    QString out = value;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return out;
}

// The first attribute of that name wins. A missing attribute and one with an empty value both give
// an empty string; HasAttribute tells them apart.
QString Lookup(const QList<QPair<QString, QString>>& attributes, const QString& name) {
    for (const auto& attribute : attributes)
        if (attribute.first == name) return attribute.second;
    return {};
}

// Sets or inserts; an inserted value has no place in the text read.
void Store(QList<QPair<QString, QString>>& attributes, QList<qsizetype>& offsets, QList<qsizetype>& lengths,
           const QString& name, const QString& value, bool ordered) {
    // An existing attribute keeps its position and its offset, so Text can still patch it in
    // place.
    for (auto& attribute : attributes)
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    // With ordered set, the new attribute goes before the first one of higher rank. Adding "size"
    // (6) to "kind", "id", "dsize" (0, 2, 7) stops at "dsize" and inserts at index 2. Otherwise it
    // goes to the end.
    qsizetype at = attributes.size();
    if (ordered)
        for (qsizetype i = 0; i < attributes.size(); ++i)
            if (OrderOf(attributes[i].first) > OrderOf(name)) {
                at = i;
                break;
            }
    // The three lists run in parallel by index, so each insertion must reach all of them. The
    // offset -1 is what CollectReplacements recognises as an attribute absent from the source.
    attributes.insert(at, {name, value});
    offsets.insert(at, -1);
    lengths.insert(at, 0);
}

// A small reader of the layout grammar: a declaration, comments, elements with quoted attributes.
class TLayoutReader {
public:
    // Only a reference to the text is kept, so the string must outlive the reader and stay
    // unchanged while it reads.
    explicit TLayoutReader(const QString& text) : FText(text) {}

    // One tag as read. Attributes hold decoded values, while Offsets and Lengths measure the raw,
    // still escaped values between their quotes.
    struct TTag {
        QString Name;
        QList<QPair<QString, QString>> Attributes;
        QList<qsizetype> Offsets, Lengths;
        bool Closing = false;
        bool Empty = false;
    };

    // The next tag; false at the end of the text. Text between tags must be blank.
    bool Next(TTag& tag) {
        // Skips blanks, comments and declarations ahead of the tag. They leave no trace in the
        // tree, so they survive only when Text patches the source, not when it writes anew.
        // Grammar errors are thrown as QString and caught in Parse.
        for (;;) {
            SkipBlanks();
            if (FPos >= FText.size()) return false;
            if (FText[FPos] != QLatin1Char('<')) throw QStringLiteral("Text outside an element");
            if (FText.mid(FPos, 4) == QLatin1String("<!--")) {
                const qsizetype end = FText.indexOf(QLatin1String("-->"), FPos);
                if (end < 0) throw QStringLiteral("Unterminated comment");
                FPos = end + 3;
                continue;
            }
            if (FText.mid(FPos, 2) == QLatin1String("<?")) {
                const qsizetype end = FText.indexOf(QLatin1String("?>"), FPos);
                if (end < 0) throw QStringLiteral("Unterminated declaration");
                FPos = end + 2;
                continue;
            }
            break;
        }
        ++FPos;
        // Callers pass the same tag again and again, so attributes and flags of the previous one
        // must be cleared.
        tag = TTag();
        if (FPos < FText.size() && FText[FPos] == QLatin1Char('/')) {
            tag.Closing = true;
            ++FPos;
        }
        tag.Name = Name();
        for (;;) {
            SkipBlanks();
            if (FPos >= FText.size()) throw QStringLiteral("Unterminated tag");
            const QChar c = FText[FPos];
            if (c == QLatin1Char('>')) {
                ++FPos;
                return true;
            }
            // A slash counts only directly before ">" and not in a closing tag; anywhere else it
            // falls through to Name, which throws.
            if (c == QLatin1Char('/') && !tag.Closing && FPos + 1 < FText.size() &&
                FText[FPos + 1] == QLatin1Char('>')) {
                tag.Empty = true;
                FPos += 2;
                return true;
            }
            const QString name = Name();
            SkipBlanks();
            if (FPos >= FText.size() || FText[FPos] != QLatin1Char('=')) throw QStringLiteral("Missing =");
            ++FPos;
            SkipBlanks();
            if (FPos >= FText.size()) throw QStringLiteral("Missing value");
            const QChar quote = FText[FPos];
            if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
                throw QStringLiteral("Unquoted value");
            // The value starts after the quote and ends before the next quote of the same kind, so
            // the other kind may appear inside it. With the opening quote of "120" at position 10,
            // start is 11, end is 14 and the length 3.
            const qsizetype start = ++FPos;
            const qsizetype end = FText.indexOf(quote, start);
            if (end < 0) throw QStringLiteral("Unterminated value");
            tag.Attributes.append({name, Unescape(QStringView(FText).mid(start, end - start))});
            tag.Offsets.append(start);
            tag.Lengths.append(end - start);
            FPos = end + 1;
        }
    }

private:
    void SkipBlanks() {
        while (FPos < FText.size() && FText[FPos].isSpace())
            ++FPos;
    }
    // Throws on an empty name, so each pass of the attribute loop in Next either moves forward or
    // ends.
    QString Name() {
        const qsizetype start = FPos;
        while (FPos < FText.size() && (FText[FPos].isLetterOrNumber() || FText[FPos] == QLatin1Char('_') ||
                                       FText[FPos] == QLatin1Char('-') || FText[FPos] == QLatin1Char('.') ||
                                       FText[FPos] == QLatin1Char(':')))
            ++FPos;
        if (FPos == start) throw QStringLiteral("Missing name");
        return FText.mid(start, FPos - start);
    }

    const QString& FText;
    qsizetype FPos = 0;
};

// Builds the zone whose opening tag was just read and consumes everything up to its matching end
// tag. Each nested zone is a recursive call that eats its own end tag, so a closing tag seen here
// belongs to this zone.
TDockZone ReadZone(TLayoutReader& reader, TLayoutReader::TTag& open) {
    TDockZone zone;
    zone.Attributes = open.Attributes;
    zone.ValueOffsets = open.Offsets;
    zone.ValueLengths = open.Lengths;
    // Kind is a copy of the "kind" attribute; SetAttribute keeps the two in step.
    zone.Kind = Lookup(zone.Attributes, QStringLiteral("kind"));
    if (open.Empty) return zone;
    TLayoutReader::TTag tag;
    while (reader.Next(tag)) {
        if (tag.Closing) {
            if (tag.Name != QLatin1String("zone")) throw QStringLiteral("Mismatched end of zone");
            return zone;
        }
        if (tag.Name != QLatin1String("zone")) throw QStringLiteral("Unexpected element in a zone");
        zone.Children.push_back(ReadZone(reader, tag));
    }
    throw QStringLiteral("Unterminated zone");
}

void WriteAttributes(QString& out, const QList<QPair<QString, QString>>& attributes) {
    for (const auto& attribute : attributes)
        out += QLatin1Char(' ') + attribute.first + QLatin1String("=\"") + Escape(attribute.second) +
               QLatin1Char('"');
}

// A panel without children becomes a self-closing tag; any other zone gets an end tag even when it
// is empty. Each tag is one entry in parts, which Text joins with blanks.
void WriteZone(QStringList& parts, const TDockZone& zone) {
    QString open = QStringLiteral("<zone");
    WriteAttributes(open, zone.Attributes);
    if (zone.Children.empty() && zone.IsPanel()) {
        parts << open + QStringLiteral("/>");
        return;
    }
    parts << open + QLatin1Char('>');
    for (const TDockZone& child : zone.Children)
        WriteZone(parts, child);
    parts << QStringLiteral("</zone>");
}

// A piece of the source to swap: Offset and Length refer to the text as read, and Value is already
// escaped.
struct TReplacement {
    qsizetype Offset;
    qsizetype Length;
    QString Value;
};

// Gathers the values that differ from the source, and sets added when an attribute has no place in
// it. In that case Text ignores the gathered replacements.
void CollectReplacements(const QList<QPair<QString, QString>>& attributes, const QList<qsizetype>& offsets,
                         const QList<qsizetype>& lengths, const QString& source,
                         std::vector<TReplacement>& out, bool& added) {
    for (qsizetype i = 0; i < attributes.size(); ++i) {
        if (offsets[i] < 0) {
            added = true;
            continue;
        }
        const QStringView stored = QStringView(source).mid(offsets[i], lengths[i]);
        // The comparison is made on decoded text, so a value that was set to what it already was,
        // or that the source spells with other escapes, keeps its original spelling.
        if (Unescape(stored) != attributes[i].second)
            out.push_back({offsets[i], lengths[i], Escape(attributes[i].second)});
    }
}

void CollectZoneReplacements(const TDockZone& zone, const QString& source, std::vector<TReplacement>& out,
                             bool& added) {
    CollectReplacements(zone.Attributes, zone.ValueOffsets, zone.ValueLengths, source, out, added);
    for (const TDockZone& child : zone.Children)
        CollectZoneReplacements(child, source, out, added);
}

// Depth first, parent before children; the first match wins. The pointer leads into the tree
// itself, so changes made through it reach Text.
TDockZone* FindIn(TDockZone& zone, const QString& panelId) {
    if (zone.IsPanel() && zone.PanelId() == panelId) return &zone;
    for (TDockZone& child : zone.Children)
        if (TDockZone* found = FindIn(child, panelId)) return found;
    return nullptr;
}

} // namespace

QString TDockZone::Attribute(const QString& name) const {
    return Lookup(Attributes, name);
}

bool TDockZone::HasAttribute(const QString& name) const {
    return std::any_of(Attributes.cbegin(), Attributes.cend(),
                       [&](const auto& attribute) { return attribute.first == name; });
}

void TDockZone::SetAttribute(const QString& name, const QString& value) {
    // Zone attributes are inserted in the table's order, while those of a site go to the end.
    Store(Attributes, ValueOffsets, ValueLengths, name, value, true);
    if (name == QLatin1String("kind")) Kind = value;
}

QString TDockSite::Id() const {
    return Lookup(Attributes, QStringLiteral("id"));
}

QString TDockSite::Attribute(const QString& name) const {
    return Lookup(Attributes, name);
}

void TDockSite::SetAttribute(const QString& name, const QString& value) {
    Store(Attributes, ValueOffsets, ValueLengths, name, value, false);
}

// Nothing of a half-read model gets out: on any grammar error the result is nullopt, and error, if
// given, takes the message. On success error is left untouched.
std::optional<TDockLayoutModel> TDockLayoutModel::Parse(const QString& text, QString* error) {
    TDockLayoutModel model;
    model.FSource = text;
    model.FRestructured = false;
    try {
        // Reads the model's own copy, since the offsets recorded in the tree must match the string
        // that Text later patches.
        TLayoutReader reader(model.FSource);
        TLayoutReader::TTag tag;
        if (!reader.Next(tag) || tag.Closing || tag.Name != QLatin1String("sitelist"))
            throw QStringLiteral("Invalid layout XML");
        if (!tag.Empty) {
            bool closed = false;
            while (reader.Next(tag)) {
                if (tag.Closing && tag.Name == QLatin1String("sitelist")) {
                    closed = true;
                    break;
                }
                if (tag.Closing || tag.Name != QLatin1String("site"))
                    throw QStringLiteral("Unexpected element");
                TDockSite site;
                site.Attributes = tag.Attributes;
                site.ValueOffsets = tag.Offsets;
                site.ValueLengths = tag.Lengths;
                if (!tag.Empty) {
                    TLayoutReader::TTag inner;
                    bool siteClosed = false;
                    while (reader.Next(inner)) {
                        if (inner.Closing) {
                            if (inner.Name != QLatin1String("site"))
                                throw QStringLiteral("Mismatched end of site");
                            siteClosed = true;
                            break;
                        }
                        if (inner.Name != QLatin1String("zone")) throw QStringLiteral("Unexpected element");
                        site.Zones.push_back(ReadZone(reader, inner));
                    }
                    if (!siteClosed) throw QStringLiteral("Unterminated site");
                }
                model.FSites.push_back(std::move(site));
            }
            if (!closed) throw QStringLiteral("Unterminated sitelist");
        }
        // After the root element only blanks, comments and declarations may follow; a further tag
        // is refused.
        if (reader.Next(tag)) throw QStringLiteral("Text after the document element");
    } catch (const QString& message) {
        if (error) *error = message;
        return std::nullopt;
    }
    return model;
}

// These sites have no source text behind them, so the flag makes Text write everything from the
// tree and ignore any offsets the zones carry.
TDockLayoutModel TDockLayoutModel::FromSites(std::vector<TDockSite> sites) {
    TDockLayoutModel model;
    model.FSites = std::move(sites);
    model.FRestructured = true;
    return model;
}

QString TDockLayoutModel::Text() const {
    if (!FRestructured) {
        std::vector<TReplacement> replacements;
        bool added = false;
        for (const TDockSite& site : FSites) {
            CollectReplacements(site.Attributes, site.ValueOffsets, site.ValueLengths, FSource, replacements,
                                added);
            for (const TDockZone& zone : site.Zones)
                CollectZoneReplacements(zone, FSource, replacements, added);
        }
        // A single inserted attribute is enough to give up patching for the whole document.
        if (!added) {
            QString out = FSource;
            // Replacing from the end backwards keeps the remaining offsets valid. Were "50" at
            // offset 40 replaced by "120" first, a value at offset 90 would have moved to 91.
            std::sort(replacements.begin(), replacements.end(),
                      [](const TReplacement& a, const TReplacement& b) { return a.Offset > b.Offset; });
            for (const TReplacement& replacement : replacements)
                out.replace(replacement.Offset, replacement.Length, replacement.Value);
            return out;
        }
    }
    QStringList parts{QStringLiteral("<sitelist>")};
    for (const TDockSite& site : FSites) {
        QString open = QStringLiteral("<site");
        WriteAttributes(open, site.Attributes);
        parts << open + QLatin1Char('>');
        for (const TDockZone& zone : site.Zones)
            WriteZone(parts, zone);
        parts << QStringLiteral("</site>");
    }
    parts << QStringLiteral("</sitelist>");
    // Tags are separated by one blank, with another after the last.
    return parts.join(QLatin1Char(' ')) + QLatin1Char(' ');
}

// Takes the full panel id, prefix included. The site is written only when the panel is found; both
// pointers lead into this model and are good only as long as its sites and zones stay in place.
TDockZone* TDockLayoutModel::FindPanel(const QString& panelId, TDockSite** site) {
    for (TDockSite& candidate : FSites)
        for (TDockZone& zone : candidate.Zones)
            if (TDockZone* found = FindIn(zone, panelId)) {
                if (site) *site = &candidate;
                return found;
            }
    return nullptr;
}

QString GP_DockPanelId(const QString& componentName) {
    return kFormPrefix + componentName;
}

// An id without the prefix is returned unchanged.
QString GP_DockComponentName(const QString& panelId) {
    return panelId.startsWith(kFormPrefix) ? panelId.mid(kFormPrefix.size()) : panelId;
}
