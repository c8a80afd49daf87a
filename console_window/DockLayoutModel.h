#pragma once
// The docking layout text ("sitelist" XML) as a tree of sites and zones. Layouts are kept on the CT server
// and shared with other consoles, so the text read is written back as it came: values the window changed
// are replaced where they stand, and only a change of the arrangement itself writes the tree anew, in the
// one-line form of the built-in layout (elements separated by single blanks, a blank after the end).

#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

struct TDockZone {
    QString Kind; // "HORZ", "VERT", "TABS" or "PANEL"
    // In the order read; values decoded.
    QList<QPair<QString, QString>> Attributes;
    std::vector<TDockZone> Children;
    // Where each attribute value stands in the text read (-1: added since); parallel to Attributes.
    QList<qsizetype> ValueOffsets;
    QList<qsizetype> ValueLengths;

    QString Attribute(const QString& name) const;
    bool HasAttribute(const QString& name) const;
    // Sets a value; a new attribute takes its place in the order the layouts write attributes in.
    void SetAttribute(const QString& name, const QString& value);
    bool IsPanel() const { return Kind == QLatin1String("PANEL"); }
    QString PanelId() const { return Attribute(QStringLiteral("id")); }
};

struct TDockSite {
    QList<QPair<QString, QString>> Attributes; // id first; a floating site also its bounds
    QList<qsizetype> ValueOffsets;
    QList<qsizetype> ValueLengths;
    std::vector<TDockZone> Zones; // normally one root zone

    QString Id() const;
    QString Attribute(const QString& name) const;
    void SetAttribute(const QString& name, const QString& value);
};

class TDockLayoutModel {
public:
    // nullopt with error set when the text has no "sitelist" document element or is not well formed.
    static std::optional<TDockLayoutModel> Parse(const QString& text, QString* error = nullptr);
    // A model written anew, with no text behind it.
    static TDockLayoutModel FromSites(std::vector<TDockSite> sites);

    // The text: the one read with changed values replaced, or, after a change of the arrangement, the
    // tree written anew.
    QString Text() const;

    std::vector<TDockSite>& Sites() { return FSites; }
    const std::vector<TDockSite>& Sites() const { return FSites; }
    // The zone of a panel ("ConsoleForm." + name) in any site, and the site that holds it.
    TDockZone* FindPanel(const QString& panelId, TDockSite** site = nullptr);
    // The arrangement changed (a panel moved, floated or docked): the next text is written anew.
    void SetRestructured() { FRestructured = true; }
    bool Restructured() const { return FRestructured; }

private:
    QString FSource;
    std::vector<TDockSite> FSites;
    bool FRestructured = true;
};

// "ConsoleForm." + the component name, the form the layouts name sites and panels by.
QString GP_DockPanelId(const QString& componentName);
QString GP_DockComponentName(const QString& panelId);
