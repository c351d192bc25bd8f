// Writes the manual the package installs: README.md as an HTML page for the desktop's browser,
// with the pictures it shows copied beside it under the same relative paths.
//   make_manual <README.md> <output dir> <page name>
// Run at build time; not installed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <cstdio>

namespace {

int Fail(const QString& message) {
    std::fprintf(stderr, "make_manual: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// The pictures the page shows from files next to the README.
QSet<QString> LocalImages(const QTextDocument& doc) {
    QSet<QString> names;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            if (QUrl(name).isRelative())
                names.insert(name);
        }
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: make_manual <README.md> <output dir> <page name>\n");
        return 2;
    }
    QFile readme(args[1]);
    if (!readme.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read ") + args[1]);
    const QString markdown = QString::fromUtf8(readme.readAll());

    QTextDocument doc;
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    const QRegularExpressionMatch heading =
        QRegularExpression(QStringLiteral("^# (.+)$"), QRegularExpression::MultilineOption)
            .match(markdown);
    if (heading.hasMatch())
        doc.setMetaInformation(QTextDocument::DocumentTitle, heading.captured(1).trimmed());

    // The body would carry the default font of the machine that built the package; the reader's
    // browser knows better.
    QString html = doc.toHtml();
    html.replace(QRegularExpression(QStringLiteral("<body style=\"[^\"]*\">")),
                 QStringLiteral("<body>"));

    const QDir sourceDir = QFileInfo(args[1]).absoluteDir();
    const QDir outDir(args[2]);
    if (!outDir.mkpath(QStringLiteral(".")))
        return Fail(QStringLiteral("cannot make ") + args[2]);
    for (const QString& name : LocalImages(doc)) {
        const QString from = sourceDir.filePath(name);
        const QString to = outDir.filePath(name);
        QFile::remove(to);
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to))
            return Fail(QStringLiteral("cannot copy ") + from + QStringLiteral(" to ") + to);
    }
    QFile page(outDir.filePath(args[3]));
    if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate) || page.write(html.toUtf8()) < 0 ||
        !page.flush())
        return Fail(QStringLiteral("cannot write ") + page.fileName());
    return 0;
}
