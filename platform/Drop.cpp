#include "Drop.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstring>

namespace platform {

struct DropData
{
    std::vector<std::string> paths;
};

namespace {

// The message that carries a drop to the application's message loop. Deleting it
// after dispatch releases the drop.
class DropMessageEvent : public QEvent
{
public:
    static QEvent::Type eventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    DropMessageEvent(QWidget* window, std::vector<std::string> paths)
        : QEvent(eventType()), window(window), drop{std::move(paths)}
    {
    }

    QWidget* window;
    DropData drop;
};

std::vector<std::string> localPaths(const QMimeData* mime)
{
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            const QByteArray path = QFile::encodeName(url.toLocalFile());
            paths.emplace_back(path.constData(), static_cast<size_t>(path.size()));
        }
    }
    return paths;
}

// Takes drag and drop events of a window and its controls before the controls do, so
// that a drop onto a list or a check box counts as a drop onto the window.
class DropTarget : public QObject
{
public:
    static constexpr const char* name = "kitDropTarget";

    explicit DropTarget(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(name);
        watch(window);
    }

    // Watches `widget` and its controls. Dialogs are windows of their own: a drop
    // onto them is theirs.
    void watch(QWidget* widget)
    {
        if (widget != window_ && widget->isWindow())
            return;
        widget->installEventFilter(this);
        widget->setAcceptDrops(true);
        for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            watch(child);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                watch(child);
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (localPaths(drag->mimeData()).empty())
                drag->ignore();
            else
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            auto paths = localPaths(drop->mimeData());
            if (paths.empty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            postDrop(window_, paths);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    QWidget* window_;
};

} // namespace

HDROP droppedFiles(QEvent* event, QObject*& window)
{
    if (event->type() != DropMessageEvent::eventType())
        return nullptr;
    auto* dropEvent = static_cast<DropMessageEvent*>(event);
    window = dropEvent->window;
    return &dropEvent->drop;
}

void postDrop(QWidget* window, const std::vector<std::string>& paths)
{
    QCoreApplication::postEvent(QCoreApplication::instance(), new DropMessageEvent(window, paths));
}

void DragAcceptFiles(QWidget* window, bool accept)
{
    QObject* target = window->findChild<QObject*>(DropTarget::name, Qt::FindDirectChildrenOnly);
    if (accept && !target)
        new DropTarget(window);
    else if (!accept && target) {
        delete target; // a deleted filter is taken off every widget it watched
        window->setAcceptDrops(false);
    }
}

unsigned DragQueryFileA(HDROP drop, unsigned index, char* buffer, unsigned size)
{
    if (!drop)
        return 0;
    if (index == dropFileCount)
        return static_cast<unsigned>(drop->paths.size());
    if (index >= drop->paths.size())
        return 0;
    const std::string& path = drop->paths[index];
    if (!buffer)
        return static_cast<unsigned>(path.size());
    if (size == 0)
        return 0;
    const size_t n = std::min<size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return static_cast<unsigned>(n);
}

std::string DragQueryPath(HDROP drop, unsigned index)
{
    std::string path(DragQueryFileA(drop, index, nullptr, 0), '\0');
    DragQueryFileA(drop, index, path.data(), static_cast<unsigned>(path.size() + 1));
    return path;
}

} // namespace platform
