#pragma once

#include <QString>

#include <exception>
#include <string>

// Root of the project's exception classes; Message() is the text the trace log records.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;
};

// An argument outside the range the routine accepts.
class EArgumentOutOfRangeException : public Exception {
public:
    using Exception::Exception;
};

// Index outside a list's range.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// Text that does not convert to the number a document or setting needs.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
