// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QTimer>

namespace vell {

// The short, self-dismissing message at the bottom of the main window.
class NoticeStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the interface root")
    Q_PROPERTY(QString msg READ msg NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(int seq READ seq NOTIFY changed)
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
public:
    static constexpr int DurationMs = 2600;

    struct State {
        QString msg; // null: hidden
        QString kind = QStringLiteral("success");
        int seq = 0;
        bool operator==(const State &) const = default;
    };

    explicit NoticeStore(QObject *parent = nullptr);

    const State &state() const { return m_state; }
    QString msg() const { return m_state.msg; }
    QString kind() const { return m_state.kind; }
    int seq() const { return m_state.seq; }
    bool visible() const { return !m_state.msg.isNull(); }

    // Shows `text` at once, replacing any notice, and hides it DurationMs after this call.
    Q_INVOKABLE void show(const QString &text, const QString &kind = QStringLiteral("success"));

Q_SIGNALS:
    void changed();

private:
    void replace(State next);

    State m_state;
    QTimer m_hide;
};

} // namespace vell
