#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace kestrin::platform {

// One program instance per user and display. The first start takes the
// place and listens; a later start asks it to show its window and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // platformName is the windowing system in use ("xcb", "wayland"); any
    // other kind has no display to share and every start runs alone.
    explicit SingleInstance(const QString& platformName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the place when it is free and from then on answers later starts.
    // False when another instance holds it.
    bool Claim();

    // Asks the instance that holds the place to show its window, passing the
    // start's activation token (may be empty). True once it has confirmed.
    bool ActivateFirst(const QByteArray& token);

    // Gives the place up, so the next start takes it at once.
    void Release();

signals:
    // A later start asked for the window; token as it passed it.
    void activationRequested(const QByteArray& token);

private:
    void OnNewConnection();

    struct State;
    std::unique_ptr<State> m_state;
};

// The activation token this start got from its launcher (empty when none).
// Read it before the windowing system starts, which takes it for itself.
QByteArray LauncherToken();

}  // namespace kestrin::platform
