#pragma once
// The linear program the engine solves for a formula, given to GLPK: an
// independent solver to check the engine against and to time it by.  The model
// follows the engine's rules for which bounds build rows, and its nutrient
// coefficients are the engine's (value / 100, every decimal kept).

#include "tests/support/FormulaFile.h"

#include <glpk.h>

#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tavro::formulafile {

struct GlpkResult {
    bool feasible = false;
    double objective = 0.0;   // cost of 100 kg
    std::vector<double> amounts;
};

class GlpkFormula {
public:
    // integral: every number of the model in units of its fourth decimal (amounts in
    // 0.0001 %), so that all of them are integers that doubles hold exactly; GLPK's
    // exact arithmetic then solves the formula itself, not its binary round-off.
    explicit GlpkFormula(const Formula& f, bool integral = false)
        : scale_(integral ? 10000.0 : 1.0)
    {
        const double s = scale_;
        glp_term_out(GLP_OFF);
        lp_ = glp_create_prob();
        glp_set_obj_dir(lp_, GLP_MIN);
        const int n = static_cast<int>(f.ingredients.size());
        glp_add_cols(lp_, n);
        std::map<std::int32_t, int> column;
        for (int k = 0; k < n; ++k) {
            column[f.ingredients[k].code] = k + 1;
            glp_set_obj_coef(lp_, k + 1, f.ingredients[k].price.toDouble() * s);
            glp_set_col_bnds(lp_, k + 1, GLP_LO, 0.0, 0.0);
        }
        std::vector<int> ia{0}, ja{0};
        std::vector<double> ar{0.0};
        // One row per restriction as the engine builds it; a minimum above its
        // maximum becomes two rows, which GLPK accepts.
        auto addRows = [&](std::optional<double> lo, std::optional<double> hi,
                           const std::vector<std::pair<int, double>>& coefficients, double rowScale) {
            if (lo && integral)
                lo = std::round(*lo * s * rowScale);
            if (hi && integral)
                hi = std::round(*hi * s * rowScale);
            auto add = [&](int type, double l, double h) {
                const int r = glp_add_rows(lp_, 1);
                glp_set_row_bnds(lp_, r, type, l, h);
                for (const auto& [c, a] : coefficients) {
                    ia.push_back(r);
                    ja.push_back(c);
                    ar.push_back(a);
                }
            };
            if (lo && hi && *lo == *hi)
                add(GLP_FX, *lo, *lo);
            else if (lo && hi && *lo < *hi)
                add(GLP_DB, *lo, *hi);
            else {
                if (lo)
                    add(GLP_LO, *lo, 0.0);
                if (hi)
                    add(GLP_UP, 0.0, *hi);
            }
        };
        std::vector<std::pair<int, double>> all;
        for (int k = 1; k <= n; ++k)
            all.push_back({k, 1.0});
        addRows(100.0, 100.0, all, 1.0);
        for (int k = 0; k < n; ++k) {
            const Ingredient& i = f.ingredients[k];
            std::optional<double> lo, hi;
            if (i.min && i.min->raw() != 0)
                lo = i.min->toDouble();
            if (i.max && i.max->raw() < 1000000)
                hi = i.max->toDouble();   // a maximum of 0 is a bound of 0
            if (lo || hi)
                addRows(lo, hi, {{k + 1, 1.0}}, 1.0);
        }
        std::map<std::int32_t, std::vector<std::pair<int, std::int64_t>>> rowsOf;   // raw values
        for (const Value& v : f.values) {
            const auto c = column.find(v.ingredient);
            if (c != column.end() && v.value.raw() != 0)
                rowsOf[v.nutrient].push_back({c->second, v.value.raw()});
        }
        for (const Nutrient& nu : f.nutrients) {
            std::optional<double> lo, hi;
            if (nu.min && nu.min->raw() > 0)
                lo = nu.min->toDouble();
            if (nu.max && nu.max->raw() > 0)
                hi = nu.max->toDouble();   // a maximum of 0 is no maximum
            if (!lo && !hi)
                continue;
            // Integral: a row of values with two decimals in units of 0.0001 of
            // value / 100, any other in units of 0.000001, as small as they can be
            // so that the right-hand sides stay exact.
            std::int64_t unit = 100;
            for (const auto& [c, raw] : rowsOf[nu.code])
                if (raw % 100 != 0)
                    unit = 1;
            std::vector<std::pair<int, double>> coefficients;
            for (const auto& [c, raw] : rowsOf[nu.code])
                coefficients.push_back({c, integral ? static_cast<double>(raw / unit) : static_cast<double>(raw) / 1e6});
            addRows(lo, hi, coefficients, integral ? 1e6 / static_cast<double>(unit) : 1.0);
        }
        glp_load_matrix(lp_, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
    }
    ~GlpkFormula() { glp_delete_prob(lp_); }
    GlpkFormula(const GlpkFormula&) = delete;
    GlpkFormula& operator=(const GlpkFormula&) = delete;

    // Solves from the initial basis every time, so repeated solves cost the same.
    GlpkResult solve()
    {
        glp_std_basis(lp_);
        glp_smcp parm;
        glp_init_smcp(&parm);
        parm.msg_lev = GLP_MSG_OFF;
        parm.presolve = GLP_OFF;
        parm.it_lim = 100000;   // GLPK can cycle on the widest coefficient ranges
        GlpkResult r;
        if (glp_simplex(lp_, &parm) != 0)
            return r;
        read(r);
        return r;
    }
    // The formula solved in GLPK's exact arithmetic on its integral model, from the
    // basis that the ordinary simplex finds: for formulas whose coefficients span
    // too many orders of magnitude for doubles (GLPK's own simplex goes wrong there).
    static GlpkResult solveExact(const Formula& f)
    {
        GlpkFormula plain(f);
        GlpkResult r = plain.solve();
        GlpkFormula integral(f, true);
        for (int i = 1; i <= glp_get_num_rows(plain.lp_); ++i)
            glp_set_row_stat(integral.lp_, i, glp_get_row_stat(plain.lp_, i));
        for (int j = 1; j <= glp_get_num_cols(plain.lp_); ++j)
            glp_set_col_stat(integral.lp_, j, glp_get_col_stat(plain.lp_, j));
        glp_smcp parm;
        glp_init_smcp(&parm);
        parm.msg_lev = GLP_MSG_OFF;
        parm.it_lim = 100000;
        if (glp_exact(integral.lp_, &parm) != 0)
            return r;
        integral.read(r);
        return r;
    }
    glp_prob* problem() { return lp_; }

private:
    void read(GlpkResult& r)
    {
        r.feasible = glp_get_status(lp_) == GLP_OPT;
        r.objective = glp_get_obj_val(lp_) / (scale_ * scale_);
        r.amounts.clear();
        for (int k = 1; k <= glp_get_num_cols(lp_); ++k)
            r.amounts.push_back(glp_get_col_prim(lp_, k) / scale_);
    }

    glp_prob* lp_ = nullptr;
    double scale_ = 1.0;
};

}  // namespace tavro::formulafile
