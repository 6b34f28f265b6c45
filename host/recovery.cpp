#include "host/recovery.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>
#include <utility>

namespace qbx::host {

namespace {

constexpr char kMagic[] = "QUILLBOX RECOVERY 1";
const QString kCopySuffix = QStringLiteral(".qbxr");
const QString kLockSuffix = QStringLiteral(".lock");

std::atomic<int> gIdleDelay{2000};
std::atomic<int> gLongestDelay{30000};

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// Creates `folder` and its parents as needed; the folder itself is made private (0700).
bool MakePrivateFolder(const QString& folder, QString& error) {
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    struct stat info {};
    if (::stat(Native(folder).constData(), &info) != 0) {
        error = ErrnoText();
        return false;
    }
    if ((info.st_mode & 0777) != 0700 && ::chmod(Native(folder).constData(), 0700) != 0) {
        error = ErrnoText();
        return false;
    }
    return true;
}

// Whether a process holds the lock file `path`; false when it does not exist.
bool HeldByASession(const QString& path) {
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

QByteArray FileDigestNow(const QString& path, bool* exists) {
    QFile file(path);
    *exists = file.exists();
    if (!*exists || !file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file)) return {};
    return hash.result();
}

}  // namespace

QString RecoveryFolder() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = !state.isEmpty() && QDir::isAbsolutePath(state)
                             ? state
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/quillbox/recovery");
}

QByteArray EncodeRecoveryCopy(const RecoveryCopy& copy) {
    QByteArray bytes = kMagic;
    bytes += "\npath ";
    bytes += QUrl::toPercentEncoding(copy.path, "/");
    bytes += "\nencoding ";
    bytes += copy.encoding;
    bytes += "\nending ";
    bytes += copy.ending == LineEnding::CrLf ? "crlf" : "lf";
    bytes += "\nfile ";
    bytes += copy.fileExisted ? copy.fileDigest.toHex() : QByteArray("none");
    bytes += "\nwritten ";
    bytes += copy.written.toUTC().toString(Qt::ISODateWithMs).toLatin1();
    if (copy.tab >= 0) {
        bytes += "\ntab ";
        bytes += QByteArray::number(copy.tab);
    }
    bytes += "\n\n";
    bytes += copy.text.toUtf8();
    return bytes;
}

std::optional<RecoveryCopy> DecodeRecoveryCopy(const QByteArray& bytes, QString* error) {
    auto refuse = [error](const char* why) -> std::optional<RecoveryCopy> {
        if (error != nullptr) *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    const qsizetype end = bytes.indexOf("\n\n");
    if (end < 0) return refuse("not a recovery copy (no header)");
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    if (lines.value(0) != kMagic) return refuse("not a recovery copy");
    RecoveryCopy copy;
    bool sawPath = false, sawEncoding = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype space = lines[i].indexOf(' ');
        const QByteArray key = lines[i].left(space), value = space < 0 ? QByteArray() : lines[i].mid(space + 1);
        if (key == "path") {
            copy.path = QUrl::fromPercentEncoding(value);
            sawPath = true;
        } else if (key == "encoding") {
            copy.encoding = value;
            sawEncoding = !value.isEmpty();
        } else if (key == "ending") {
            copy.ending = value == "crlf" ? LineEnding::CrLf : LineEnding::Lf;
        } else if (key == "file") {
            copy.fileExisted = value != "none";
            if (copy.fileExisted) copy.fileDigest = QByteArray::fromHex(value);
        } else if (key == "written") {
            copy.written = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
        } else if (key == "tab") {
            bool ok = false;
            const int tab = value.toInt(&ok);
            if (ok && tab >= 0) copy.tab = tab;
        }
    }
    if (!sawPath || !sawEncoding) return refuse("the recovery copy's header is incomplete");
    const QByteArray text = bytes.mid(end + 2);
    QString decoded = QString::fromUtf8(text);
    if (decoded.toUtf8() != text) return refuse("the recovery copy's text is not valid UTF-8");
    copy.text = std::move(decoded);
    return copy;
}

bool WriteFileAtomically(const QString& file, const QByteArray& bytes, QString& error) {
    const QByteArray target = Native(file);
    QByteArray temporary = target + ".XXXXXX";
    // mkstemp makes the file 0600 whatever the umask.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText();
        return false;
    }
    auto fail = [&] {
        error = ErrnoText();
        ::close(fd);
        ::unlink(temporary.constData());
        return false;
    };
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        done += n;
    }
    if (::fsync(fd) != 0) return fail();
    if (::close(fd) != 0) {
        error = ErrnoText();
        ::unlink(temporary.constData());
        return false;
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        error = ErrnoText();
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

FileSinceCopy CompareFileWithCopy(const RecoveryCopy& copy) {
    if (copy.path.isEmpty()) return FileSinceCopy::Same;
    bool exists = false;
    const QByteArray digest = FileDigestNow(copy.path, &exists);
    if (!copy.fileExisted) return exists ? FileSinceCopy::Created : FileSinceCopy::Same;
    if (!exists) return FileSinceCopy::Deleted;
    return digest == copy.fileDigest ? FileSinceCopy::Same : FileSinceCopy::Changed;
}

// The worker thread and this session's lock files.
struct RecoveryStore::Worker {
    struct Job {
        QString file;
        std::optional<RecoveryCopy> copy;  // nullopt: remove the file
        std::function<void(const QString&)> failed;
    };

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<Job> jobs;
    bool busy = false, stopping = false;
    std::thread thread;

    // GUI thread only.
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    int copies = 0;
    std::map<QString, int> locks;  // folder → the lock file held there

    Worker() : thread([this] { run(); }) {}

    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
        // A clean end: the session's lock files go (copies left over, if any, are then offered).
        for (const auto& [folder, fd] : locks) {
            ::unlink(Native(folder + QLatin1Char('/') + session + kLockSuffix).constData());
            ::close(fd);
        }
    }

    void add(Job job) {
        {
            std::lock_guard lock(mutex);
            // A write still waiting for the same file is out of date.
            std::erase_if(jobs, [&](const Job& waiting) {
                return waiting.file == job.file && waiting.copy.has_value();
            });
            jobs.push_back(std::move(job));
        }
        wake.notify_all();
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty()) return;  // stopping, with everything done
            Job job = std::move(jobs.front());
            jobs.pop_front();
            busy = true;
            lock.unlock();
            QString error;
            bool ok = true;
            if (job.copy) {
                // The document hands over its raw text, to stay quick on the GUI thread.
                job.copy->text.replace(QChar::ParagraphSeparator, u'\n');
                ok = WriteFileAtomically(job.file, EncodeRecoveryCopy(*job.copy), error);
            } else if (::unlink(Native(job.file).constData()) != 0 && errno != ENOENT) {
                ok = false;
                error = ErrnoText();
            } else {
                forgetEndedSession(job.file);
            }
            if (!ok && job.failed && QCoreApplication::instance() != nullptr) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [failed = std::move(job.failed), error] { failed(error); },
                    Qt::QueuedConnection);
            }
            lock.lock();
            busy = false;
            if (jobs.empty()) idle.notify_all();
        }
    }

    // After the copy `file` of an ended session went: its lock file too, with its last copy.
    void forgetEndedSession(const QString& file) {
        const QFileInfo info(file);
        const QString ended = info.fileName().section(QLatin1Char('-'), 0, -2);
        if (ended.isEmpty() || ended == session) return;
        const QDir folder = info.absoluteDir();
        if (!folder.entryList({ended + QStringLiteral("-*") + kCopySuffix}, QDir::Files).isEmpty()) return;
        const QString lock = folder.filePath(ended + kLockSuffix);
        if (!HeldByASession(lock)) ::unlink(Native(lock).constData());
    }

    // Takes this session's lock in `folder`: made under a temporary name, locked, then renamed
    // into place, so that a lock file others can see is always held.
    bool lockFolder(const QString& folder, QString& error) {
        if (locks.count(folder) != 0) return true;
        if (!MakePrivateFolder(folder, error)) return false;
        const QByteArray name = Native(folder + QLatin1Char('/') + session + kLockSuffix);
        QByteArray temporary = name + ".XXXXXX";
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            error = ErrnoText();
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(temporary.constData(), name.constData()) != 0) {
            error = ErrnoText();
            ::unlink(temporary.constData());
            ::close(fd);
            return false;
        }
        locks[folder] = fd;
        return true;
    }
};

RecoveryStore::RecoveryStore() : worker_(new Worker) {}

RecoveryStore::~RecoveryStore() { delete worker_; }

RecoveryStore& RecoveryStore::instance() {
    static RecoveryStore store;
    return store;
}

QString RecoveryStore::newCopyFile() {
    return RecoveryFolder() + QLatin1Char('/') + worker_->session + QLatin1Char('-') +
           QString::number(++worker_->copies) + kCopySuffix;
}

void RecoveryStore::write(const QString& file, RecoveryCopy copy,
                          std::function<void(const QString&)> failed) {
    QString error;
    if (!worker_->lockFolder(QFileInfo(file).absolutePath(), error)) {
        if (failed) failed(error);
        return;
    }
    worker_->add({file, std::move(copy), std::move(failed)});
}

void RecoveryStore::remove(const QString& file) { worker_->add({file, std::nullopt, {}}); }

void RecoveryStore::flush() {
    std::unique_lock lock(worker_->mutex);
    worker_->idle.wait(lock, [this] { return worker_->jobs.empty() && !worker_->busy; });
}

std::vector<LeftCopy> RecoveryStore::leftCopies(QStringList* unreadable) {
    const QDir folder(RecoveryFolder());
    std::vector<LeftCopy> left;
    std::map<QString, bool> ended;  // session → no process holds its lock
    auto sessionEnded = [&](const QString& session) {
        auto it = ended.find(session);
        if (it == ended.end()) {
            it = ended.emplace(session, session != worker_->session &&
                                            !HeldByASession(folder.filePath(session + kLockSuffix)))
                     .first;
        }
        return it->second;
    };
    std::map<QString, bool> hasCopies;
    std::map<QString, std::size_t> sessionRank;  // by the session's oldest copy
    std::vector<std::size_t> rankOf;             // of each copy in `left`
    const QFileInfoList entries = folder.entryInfoList({QLatin1Char('*') + kCopySuffix}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& entry : entries) {
        const QString session = entry.fileName().section(QLatin1Char('-'), 0, -2);
        hasCopies[session] = true;
        if (session.isEmpty() || !sessionEnded(session)) continue;
        QFile file(entry.filePath());
        QString error;
        std::optional<RecoveryCopy> copy;
        if (file.open(QIODevice::ReadOnly)) {
            copy = DecodeRecoveryCopy(file.readAll(), &error);
        } else {
            error = file.errorString();
        }
        if (!copy) {
            if (unreadable != nullptr) *unreadable << QStringLiteral("%1 (%2)").arg(entry.filePath(), error);
            continue;
        }
        left.push_back({entry.filePath(), std::move(*copy)});
        rankOf.push_back(sessionRank.emplace(session, sessionRank.size()).first->second);
    }
    // Oldest first so far; each session's copies come back in the order of its tabs.
    std::vector<std::size_t> order(left.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(rankOf[a], left[a].copy.tab) < std::pair(rankOf[b], left[b].copy.tab);
    });
    std::vector<LeftCopy> inOrder;
    inOrder.reserve(left.size());
    for (std::size_t i : order) inOrder.push_back(std::move(left[i]));
    left = std::move(inOrder);
    for (const QFileInfo& lock : folder.entryInfoList({QLatin1Char('*') + kLockSuffix}, QDir::Files)) {
        const QString session = lock.completeBaseName();
        if (!hasCopies[session] && sessionEnded(session)) ::unlink(Native(lock.filePath()).constData());
    }
    return left;
}

void RecoveryStore::setDelays(int idleMs, int longestMs) {
    gIdleDelay = idleMs;
    gLongestDelay = longestMs;
}

int RecoveryStore::idleDelay() { return gIdleDelay; }

int RecoveryStore::longestDelay() { return gLongestDelay; }

}  // namespace qbx::host
