#include "platform/ui/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>

#include <vector>

namespace qzn::ui {

namespace {

OpenFileHandler& handler() {
    static OpenFileHandler h;
    return h;
}

std::string qtDialog(const OpenFileRequest& r) {
    const QString path = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), QString::fromStdString(r.title),
        QString::fromStdString(r.initialFolder), QString::fromStdString(qtFileFilter(r.filter)));
    return path.toStdString();
}

} // namespace

std::string qtFileFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= filter.size()) {
        const auto end = filter.find('\0', start);
        parts.push_back(filter.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::string out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty())
            continue;
        std::string pattern = parts[i + 1];
        for (char& c : pattern)
            if (c == ';')
                c = ' ';
        std::string entry = parts[i];
        // A description that already shows its pattern in parentheses is taken as it is.
        if (entry.size() < pattern.size() + 2 ||
            entry.compare(entry.size() - pattern.size() - 1, pattern.size() + 1, pattern + ")") != 0)
            entry += " (" + pattern + ")";
        out += (out.empty() ? "" : ";;") + entry;
    }
    return out;
}

std::string getOpenFileName(const OpenFileRequest& request) {
    return handler() ? handler()(request) : qtDialog(request);
}

OpenFileHandler setOpenFileHandler(OpenFileHandler h) {
    OpenFileHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

} // namespace qzn::ui
