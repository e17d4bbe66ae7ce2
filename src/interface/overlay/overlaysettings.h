// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QObject>
#include <QString>

namespace vell {

class KeyValueStore;

// The overlay's own look, stored under "vell.overlay". Only the overlay window reads or writes it.
struct OverlaySettings {
    int alpha = 55; // backing opacity, percent
    int fontSize = 30; // pixels, the sung line
    QString base = QStringLiteral("black"); // "black" or "theme"
    bool outline = true;
    bool showTr = true;
    bool showNext = true;

    static constexpr int alphaStep = 15;
    static constexpr int minAlpha = 0;
    static constexpr int maxAlpha = 100;
    static constexpr int fontStep = 2;
    static constexpr int minFontSize = 18;
    static constexpr int maxFontSize = 64;

    // The six fields in documented order.
    Json toJson() const;
    // Takes every field of `fields` that has a valid value; a bad field costs only that field.
    void merge(const Json &fields);

    bool operator==(const OverlaySettings &) const = default;
};

namespace overlaysettings {
inline constexpr const char *storageKey = "vell.overlay";
inline constexpr int storageVersion = 1;
} // namespace overlaysettings

// The store: read once at construction (an entry of another version, or one that does not parse,
// leaves the defaults), written whole after every change.
class OverlaySettingsStore : public QObject
{
    Q_OBJECT
public:
    // A null `storage` keeps the settings in memory only.
    explicit OverlaySettingsStore(KeyValueStore *storage, QObject *parent = nullptr);

    const OverlaySettings &state() const { return m_state; }

    void smaller();
    void bigger();
    void fainter();
    void darker();
    // Black backing to the theme's and back.
    void toggleBase();
    void toggleTranslation();
    void set(const OverlaySettings &next);

Q_SIGNALS:
    void changed();

private:
    void replace(OverlaySettings next);

    KeyValueStore *m_storage;
    OverlaySettings m_state;
};

} // namespace vell
