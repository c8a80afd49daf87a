/*
 * Builds the default docking layout once, during static initialisation, and searches and patches
 * layout texts as plain strings. The default layout and InsertCallHistoryPanel share one call
 * history zone, so a patched layout gets the same zone as a new one. Nothing here parses XML, so a
 * match depends on how tags and attributes are spelled.
 */
#include "settings/DockLayoutText.h"

#include <QStringList>

namespace {

// The four-argument arg() substitutes in one pass, so a percent sign in a value is not taken for a
// placeholder. extra must bring its own leading blank.
QString Panel(const QString& id, const QString& size, const QString& dsize, const QString& extra = {}) {
    return QStringLiteral("<zone kind=\"PANEL\" id=\"%1\" visible=\"1\" size=\"%2\" dsize=\"%3\"%4/>")
        .arg(id, size, dsize, extra);
}

// The dsize values of siblings add up to 1, the auto-hidden panel having none: in the first VERT
// zone 458 and 175 of 633 give 0.7235 and 0.2765. Resizing one panel means redoing its siblings'
// shares.
QString BuildDefaultDockLayout() {
    const QStringList parts{
        QStringLiteral("<sitelist>"),
        QStringLiteral("<site id=\"ConsoleForm.LMDDockSite1\">"),
        QStringLiteral("<zone kind=\"HORZ\">"),
        kCallHistoryZoneXML,
        Panel(QStringLiteral("ConsoleForm.QueueListPanel"), QStringLiteral("150"),
              QStringLiteral("0.123864574731627")),
        QStringLiteral("<zone kind=\"VERT\" size=\"150\" dsize=\"0.123864574731627\">"),
        Panel(QStringLiteral("ConsoleForm.CallsAreaBasePanel"), QStringLiteral("458"),
              QStringLiteral("0.723538704581359")),
        Panel(QStringLiteral("ConsoleForm.ActiveCallsToolbarPanel"), QStringLiteral("175"),
              QStringLiteral("0.276461295418641")),
        QStringLiteral("</zone>"),
        QStringLiteral("<zone kind=\"VERT\" size=\"719\" dsize=\"0.593724194880264\">"),
        Panel(QStringLiteral("ConsoleForm.PanelDirectories"), QStringLiteral("303"),
              QStringLiteral("0.482484076433121"), QStringLiteral(" isspace=\"1\"")),
        Panel(QStringLiteral("ConsoleForm.HoldQueueListPanel"), QStringLiteral("150"),
              QStringLiteral("0.238853503184713")),
        QStringLiteral("<zone kind=\"HORZ\" size=\"175\" dsize=\"0.278662420382166\">"),
        Panel(QStringLiteral("ConsoleForm.ParkDevicesPanel"), QStringLiteral("465"),
              QStringLiteral("0.651639344262295")),
        Panel(QStringLiteral("ConsoleForm.SpeedDialPanel"), QStringLiteral("249"),
              QStringLiteral("0.348360655737705")),
        QStringLiteral("</zone>"),
        QStringLiteral("</zone>"),
        Panel(QStringLiteral("ConsoleForm.ContactSidebarPanel"), QStringLiteral("192"),
              QStringLiteral("0.158546655656482")),
        QStringLiteral("</zone>"),
        QStringLiteral("</site>"),
        QStringLiteral("</sitelist>"),
    };
    return parts.join(' ') + ' ';
}

} // namespace

// Must stay above kDefaultDockLayoutXML, whose initialiser reads it; the other way round it would
// not be constructed yet.
const QString kCallHistoryZoneXML =
    QStringLiteral("<zone kind=\"PANEL\" autohide=\"1\" id=\"ConsoleForm.CallHistoryPanel\" visible=\"1\" "
                   "hiddenwidth=\"142\" hiddenheight=\"655\" size=\"142\"/>");

const QString kDefaultDockLayoutXML = BuildDefaultDockLayout();

QString GP_ExtractXMLElement(const QString& text, const QString& tag) {
    if (text.isEmpty()) return {};
    const qsizetype start = text.indexOf('<' + tag + '>');
    if (start < 0) return {};
    const QString closing = "</" + tag + '>';
    // Searched from the start of the text, so a closing tag ahead of the opening one gives an
    // empty result. With start 1 and a four-character closing tag at 5, 5 + 4 - 1 = 8 characters
    // are taken.
    const qsizetype end = text.indexOf(closing);
    if (end < 0 || end < start) return {};
    return text.mid(start, end + closing.size() - start);
}

bool InsertCallHistoryPanel(QString& dockXML) {
    try {
        const QString upper = dockXML.toUpper();
        // The name counts wherever it stands, so a second call adds nothing.
        if (upper.contains(QLatin1String("CALLHISTORYPANEL"))) return false;
        const qsizetype site = upper.indexOf(QLatin1String("CONSOLEFORM.LMDDOCKSITE1"));
        if (site < 0) return false;
        // Starting at the site's id passes over zones of earlier sites; kind must be the tag's
        // first attribute.
        const qsizetype zone = upper.indexOf(QLatin1String("<ZONE KIND"), site);
        if (zone < 0) return false;
        const qsizetype close = upper.indexOf('>', zone);
        // The position counts from 1 in the stored form's terms: a ">" at the very start is no zone tag.
        if (close < 1) return false;
        dockXML.insert(close + 1, kCallHistoryZoneXML);
        return true;
    } catch (...) {
        return false;
    }
}
