select Total from CustSummary;
