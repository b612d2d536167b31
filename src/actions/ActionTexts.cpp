#include "actions/ActionTexts.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace kestrin {

QString EndConfirmationText(const QString& name) {
    return QStringLiteral("End %1? Unsaved data in it may be lost.").arg(name);
}

QString ProcessLabel(const QString& name, std::uint32_t pid, bool nameShared) {
    return nameShared ? QStringLiteral("%1 (PID %2)").arg(name).arg(pid) : name;
}

QString LowerPriorityText(const QString& label, const QString& to, const QString& now) {
    return QStringLiteral(
               "Lower the priority of %1 to %2? Only an administrator can raise it back to %3.")
        .arg(label, to, now);
}

QString EndTreeConfirmationText(const QString& name, int count) {
    if (count <= 1)
        return QStringLiteral("End %1? It has no child processes. Unsaved data in it may be lost.")
            .arg(name);
    return QStringLiteral(
               "End %1 and every process it started? %2 processes will end. Unsaved data in "
               "them may be lost.")
        .arg(name)
        .arg(count);
}

QString KillNowText(const QString& name) {
    return QStringLiteral("%1 has not ended.").arg(name);
}

QString KillNowDetails(int seconds) {
    return QStringLiteral(
               "It was asked to end %1 seconds ago and may still be saving its work. \"Kill now\" "
               "ends it at once; unsaved data will be lost.")
        .arg(seconds);
}

QString FailureText(ActionKind kind, const QString& name) {
    switch (kind) {
        case ActionKind::End:
            return QStringLiteral("Unable to end %1.").arg(name);
        case ActionKind::Priority:
            return QStringLiteral("Unable to change the priority of %1.").arg(name);
        case ActionKind::Affinity:
            return QStringLiteral("Unable to change the processor affinity of %1.").arg(name);
    }
    return {};
}

QString FailureReason(const platform::ControlResult& result) {
    using platform::ControlError;
    switch (result.error) {
        case ControlError::None:
        case ControlError::NoSuchProcess:
            return {};
        case ControlError::PermissionDenied:
            if (result.owner.empty())
                return QStringLiteral("Access is denied. Only an administrator may do this.");
            return QStringLiteral(
                       "Access is denied. The process runs as %1; only %1 or an administrator "
                       "may change it.")
                .arg(QString::fromStdString(result.owner));
        case ControlError::InvalidValue:
            return QStringLiteral("The value is not valid for this process.");
        case ControlError::Failed:
            break;
    }
    return QStringLiteral("The system did not carry out the request.");
}

QString AdministratorRefusal(const QString& promptMessage) {
    const QString text = QStringLiteral("The administrator's permission could not be obtained.");
    return promptMessage.isEmpty() ? text : text + QLatin1Char('\n') + promptMessage;
}

void WidenMessageBox(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const int width = QFontMetrics(box.font()).averageCharWidth() * 60;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace kestrin
