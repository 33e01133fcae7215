/*
 * Selects one number into a memory variable and reads it back, releasing that variable afterwards
 * when the caller had not declared it.
 */
#include "records/figures.h"

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/loaders.h"
#include "runtime/session.h"

namespace zor {

using runtime::Value;

double selectFigure(Context& cx, const char* name, const std::string& expression, const char* table,
                    const std::string& where, const runtime::Params& params) {
    bool declared = cx.db.vars.exists(name);
    // A variable the caller had already declared loses its earlier value here.
    cx.db.vars.set(name, Value(0));
    double figure = 0;
    if (selectOrMinusOne(cx, expression + " AS " + name, table, "MEMVAR", name, where, "", params) > 0)
        figure = cx.db.vars.get(name).number();
    if (!declared) cx.db.vars.release(name);
    return figure;
}

}  // namespace zor
