#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace platform {

// What a read of the records found: the value, that there is none, or that the store could not
// answer. "Absent" and "could not read" are different answers: a caller that writes when a value
// is absent must never write when the read failed.
enum class ReadStatus { Found, Absent, Failed };

template <typename T> class ReadResult
{
public:
    static ReadResult found(T value) { return ReadResult(ReadStatus::Found, std::move(value), {}); }
    static ReadResult absent() { return ReadResult(ReadStatus::Absent, std::nullopt, {}); }
    static ReadResult failed(QString errorText)
    {
        return ReadResult(ReadStatus::Failed, std::nullopt, std::move(errorText));
    }

    ReadStatus status() const { return m_status; }
    bool isFound() const { return m_status == ReadStatus::Found; }
    bool isAbsent() const { return m_status == ReadStatus::Absent; }
    bool isFailed() const { return m_status == ReadStatus::Failed; }

    // Only when found.
    const T& value() const { return *m_value; }
    // The value, or fallback when absent or failed.
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    // Why the read failed (empty unless failed).
    const QString& errorText() const { return m_error; }

    // The same answer about another value (the error travels along).
    template <typename U, typename F> ReadResult<U> map(F&& f) const
    {
        switch (m_status) {
        case ReadStatus::Found:
            return ReadResult<U>::found(f(*m_value));
        case ReadStatus::Absent:
            return ReadResult<U>::absent();
        case ReadStatus::Failed:
            break;
        }
        return ReadResult<U>::failed(m_error);
    }

private:
    ReadResult(ReadStatus status, std::optional<T> value, QString error)
        : m_status(status), m_value(std::move(value)), m_error(std::move(error))
    {
    }

    ReadStatus m_status;
    std::optional<T> m_value;
    QString m_error;
};

} // namespace platform
