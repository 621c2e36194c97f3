/*
 * Turns a stored exception into text by throwing it again and letting the first matching handler
 * supply the message. The typed handlers must stay ahead of the one for std::exception, which
 * would otherwise take any of them that derives from it.
 */
#include "Verrin/browser/ErrorDescription.h"

#include "Verrin/editing/LocalFiles.h"
#include "Verrin/editing/PageWriter.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/RequestError.h"

#include <QObject>

namespace verrin {

QString errorDescription(const std::exception_ptr& error)
{
    try {
        // The pointer must not be null: rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const LoadError& loadError) {
        return loadError.localizedDescription();
    } catch (const RequestError& requestError) {
        return requestError.localizedDescription();
    } catch (const LocalFileError& fileError) {
        return fileError.localizedDescription();
    } catch (const PageWriter::WriteError& writeError) {
        return writeError.localizedDescription();
    } catch (const std::exception& other) {
        return QString::fromLocal8Bit(other.what());
    } catch (...) {
        // Reached by exceptions that do not derive from std::exception and so carry no text to
        // show.
        return QObject::tr("The page could not be loaded.");
    }
}

}  // namespace verrin
