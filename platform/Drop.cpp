// SPDX-License-Identifier: GPL-3.0-or-later
#include "Drop.h"

#include "Text.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>
#include <unistd.h>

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

// Whether a file: URL's host names this machine.
bool isThisMachine(std::string_view host)
{
    if (host.empty() || equalIgnoringCase(host, "localhost"))
        return true;
    char name[HOST_NAME_MAX + 1] = {};
    return ::gethostname(name, sizeof name - 1) == 0 && equalIgnoringCase(host, name);
}

// `text` with each "%" and two hexadecimal digits turned into that byte; a "%" without
// them stays as it is.
std::string percentDecoded(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        std::uint32_t byte;
        if (text[i] == '%' && i + 2 < text.size() && HexToUInt(text.substr(i + 1, 2), byte)) {
            bytes += static_cast<char>(byte);
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The local files of a drop, from the bytes of its text/uri-list: one URL a line, lines
// ended by CR LF or LF, "#" lines comments. Names that are not valid UTF-8 arrive
// percent-encoded there and are decoded to their bytes, never through text.
std::vector<std::string> localPaths(const QMimeData* mime)
{
    static const QString uriList = QStringLiteral("text/uri-list");
    std::vector<std::string> paths;
    if (!mime || !mime->hasFormat(uriList))
        return paths;
    const QByteArray list = mime->data(uriList);
    for (const QByteArray& entry : list.split('\n')) {
        const QByteArray url = entry.trimmed();
        if (url.isEmpty() || url.startsWith('#'))
            continue;
        if (auto path =
                localFilePath(std::string_view(url.constData(), static_cast<size_t>(url.size()))))
            paths.push_back(std::move(*path));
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

std::optional<std::string> localFilePath(std::string_view url)
{
    constexpr std::string_view scheme = "file:";
    if (!equalIgnoringCase(url.substr(0, scheme.size()), scheme))
        return std::nullopt;
    url.remove_prefix(scheme.size());
    url = url.substr(0, url.find_first_of("?#")); // a query or fragment names no file
    if (url.starts_with("//")) {
        url.remove_prefix(2);
        const size_t slash = std::min(url.find('/'), url.size());
        if (!isThisMachine(url.substr(0, slash)))
            return std::nullopt;
        url.remove_prefix(slash);
    }
    if (!url.starts_with('/'))
        return std::nullopt;
    std::string path = percentDecoded(url);
    // A NUL byte would end the name early, at another file.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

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
