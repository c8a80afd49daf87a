#pragma once
// The pass-phrase strength meter: an estimate of a phrase's entropy in bits, the level it falls in, and a
// small widget that watches an edit and draws the estimate as a coloured bar with the level's caption. It
// only shows; whether a phrase is accepted is the CT server's decision.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

#include <QLineEdit>

enum TEntropyLevelKind : uint8_t { elWeak, elReasonable, elStrong };

struct TEntropyLevel {
    int32_t Entropy = 0; // bits
    QColor Color;
    QString Caption;
};

class TEntropyStrength {
public:
    // Bits of a text (UTF-16 code units): 4 for the first character, 2 each for the 2nd to 8th, 1.5 each
    // for the 9th to 20th, 1 each after; 6 more for an upper-case letter together with a character that is
    // neither a letter nor a digit. Empty: 0.
    static double EstimateOf(const QString& text);

    void Estimate(const QString& text) { FEstimate = EstimateOf(text); }
    double Value() const { return FEstimate; }
    // Weak up to and including Weak.Entropy, Reasonable up to Reasonable.Entropy, else Strong.
    TEntropyLevelKind LevelOf(double bits) const;
    const TEntropyLevel& Level(TEntropyLevelKind kind) const;
    QString LevelCaption() const { return Level(LevelOf(FEstimate)).Caption; }
    // The bar's filled pixels of an inner width: Strong.Entropy is the full scale, halves round to even.
    int32_t FilledLength(int32_t innerWidth) const;

    TEntropyLevel Weak{35, QColor(Qt::red), QStringLiteral("Weak")};
    TEntropyLevel Reasonable{59, QColor(Qt::yellow), QStringLiteral("Reasonable")};
    TEntropyLevel Strong{127, QColor(0, 255, 0), QStringLiteral("Strong")};

private:
    double FEstimate = 0;
};

class TEntropyStrengthMeter : public QWidget {
    Q_OBJECT
public:
    explicit TEntropyStrengthMeter(QWidget* parent = nullptr);

    // The edit whose text is measured; nullptr stops watching. An edit that goes away is dropped.
    void SetAssociatedEdit(QLineEdit* edit);
    QLineEdit* AssociatedEdit() const { return FEdit.data(); }
    TEntropyStrength& Strength() { return FStrength; }
    const TEntropyStrength& Strength() const { return FStrength; }
    // After a level's entropy or colour changed: the bar image is rebuilt.
    void LevelsChanged();
    void SetBorderWidth(int32_t width);
    int32_t BorderWidth() const { return FBorderWidth; }
    void SetShowCaption(bool show);
    QColor BorderColor = QColor(Qt::gray);
    QColor Color = QColor(Qt::white);

    QSize sizeHint() const override { return {121, 25}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void TextChanged(const QString& text);
    QRect InnerRect() const;
    void BuildBarImage();

    TEntropyStrength FStrength;
    QPointer<QLineEdit> FEdit;
    QMetaObject::Connection FEditConnection;
    QImage FBar;
    int32_t FBorderWidth = 1;
    bool FShowCaption = true;
};
